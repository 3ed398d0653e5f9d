// The desktop program's arguments: whatever it is started with, Qt's own options included,
// it starts the same way and never stops because of them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>
#include <string>
#include <vector>

#include "Afx.h"

namespace {

// Reports how the application came up, then ends it before any window appears.
class ArgsApp : public CWinApp {
public:
    explicit ArgsApp(int fd) : m_fd(fd) {}
    BOOL InitInstance() override {
        const std::string report =
            "platform=" + QGuiApplication::platformName().toStdString() + " direction=" +
            (QGuiApplication::layoutDirection() == Qt::RightToLeft ? "rtl" : "ltr") +
            " style=" + QApplication::style()->name().toStdString() +
            " arguments=" + std::to_string(QCoreApplication::arguments().size()) +
            " sheet=" + (qApp->styleSheet().isEmpty() ? "none" : "set");
        [[maybe_unused]] ssize_t n = write(m_fd, report.data(), report.size());
        return FALSE;
    }

private:
    int m_fd;
};

// Reports the arguments the application was handed, one a line.
class ForwardApp : public CWinApp {
public:
    explicit ForwardApp(int fd) : m_fd(fd) {}
    BOOL InitInstance() override {
        std::string report;
        for (const std::string& a : m_arguments) report += a + "\n";
        [[maybe_unused]] ssize_t n = write(m_fd, report.data(), report.size());
        return FALSE;
    }

private:
    int m_fd;
};

struct Started {
    bool exited = false;  // ended by returning, not by a signal
    int code = -1;
    std::string report;
};

// Runs AfxWinMain with these arguments in a child process (one application per process).
template <class App = ArgsApp>
Started Start(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<std::string> copy = args;
        copy.insert(copy.begin(), "vantor");
        std::vector<char*> argv;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        App app(fds[1]);
        const int code = AfxWinMain(int(copy.size()), argv.data());
        _exit(code);
    }
    close(fds[1]);
    Started s;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        s.report.append(buffer, std::size_t(n));
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return s;
    s.exited = WIFEXITED(status);
    s.code = s.exited ? WEXITSTATUS(status) : -1;
    return s;
}

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
};

class Arguments : public testing::TestWithParam<ArgsCase> {};

TEST_P(Arguments, ChangeNothingAndNeverStopTheProgram) {
    const Started plain = Start({});
    ASSERT_TRUE(plain.exited);
    ASSERT_EQ(plain.code, 0);
    // The environment still picks the platform (the tests run offscreen).
    ASSERT_NE(plain.report.find("platform=offscreen"), std::string::npos) << plain.report;
    ASSERT_NE(plain.report.find("arguments=1"), std::string::npos) << plain.report;

    const Started s = Start(GetParam().args);
    EXPECT_TRUE(s.exited) << "ended by a signal";
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.report, plain.report);
}

const ArgsCase kCases[] = {
    {"UnknownPlatform", {"-platform", "nosuch"}},
    {"PlatformWithoutValue", {"-platform"}},
    {"RightToLeft", {"-reverse"}},
    {"Style", {"-style", "windows"}},
    {"StyleSheetFile", {"-stylesheet", "/nonexistent/sheet.qss"}},
    {"PluginPath", {"-platformpluginpath", "/nonexistent"}},
    {"AnImageName", {"game.cdi"}},
    {"OptionsThenAnImage", {"-style", "fusion", "-platform", "xcb", "my game.cdi"}},
    {"NonAsciiName", {"Sp\xC3\xAF" "el.cdi"}},
    {"DoubleDashAndEmpty", {"--", "", "--help"}},
};

// The program reads its arguments itself: every one reaches the application as given, Qt's
// options included, while Qt sees none of them.
TEST_P(Arguments, ReachTheApplicationUnchanged) {
    const Started s = Start<ForwardApp>(GetParam().args);
    ASSERT_TRUE(s.exited);
    std::string expected;
    for (const std::string& a : GetParam().args) expected += a + "\n";
    EXPECT_EQ(s.report, expected);
}

INSTANTIATE_TEST_SUITE_P(Desktop, Arguments, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ArgsCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
