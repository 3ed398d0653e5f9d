// The main dialog suite's helpers on the Qt backend.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "DialogHelpers.h"
#include "QtBridge.h"

extern char** environ;

void RunLater(int ms, std::function<void()> fn) {
    QTimer::singleShot(ms, qApp, std::move(fn));
}

bool WindowShown(CWnd& dlg) {
    return dlg.m_hWnd && AfxWidget(dlg.m_hWnd)->isVisible();
}

void ClickCloseBox(CWnd& dlg) {
    // The close event the window system sends for the close box.
    if (dlg.m_hWnd) AfxWidget(dlg.m_hWnd)->close();
}

CWnd* ModalDialogAbove(CWnd& owner) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || !owner.m_hWnd || modal == AfxWidget(owner.m_hWnd))
        return nullptr;
    return CWnd::FromHandle(AfxHandle(modal));
}

std::shared_ptr<void> MakeUnwritable(const std::string& path) {
    // Permissions bind everyone but root.
    if (::geteuid() == 0) return nullptr;
    if (::chmod(path.c_str(), 0444) != 0) return nullptr;
    struct Writable {
        std::string path;
        ~Writable() { ::chmod(path.c_str(), 0644); }
    };
    auto restore = std::make_shared<Writable>();
    restore->path = path;
    return restore;
}

int RunTestUnprivileged(const std::string& testName) {
    // The user nobody; the executable is copied where that user may run it, as the build
    // folder may lie in root's home.
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    char folder[] = "/tmp/vantor-nobody-XXXXXX";
    if (!::mkdtemp(folder)) return -1;
    const std::string copy = std::string(folder) + "/suite";
    std::error_code error;
    std::filesystem::copy_file("/proc/self/exe", copy, error);
    if (error || ::chmod(folder, 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) return -1;
    const std::string filter = "--gtest_filter=" + testName;
    // A sanitizer's suppressions file may lie in root's home as well: it goes along, and the
    // copy's environment names it there.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        std::string text = *variable;
        const std::size_t name = text.find('=');
        const std::size_t key = text.find("suppressions=");
        if (name != std::string::npos && name >= 11 &&
            text.compare(name - 11, 11, "SAN_OPTIONS") == 0 && key != std::string::npos) {
            const std::size_t from = key + 13;
            const std::size_t to = std::min(text.find_first_of(" :", from), text.size());
            const std::string moved =
                std::string(folder) + "/" + std::to_string(environment.size()) + ".supp";
            std::filesystem::copy_file(text.substr(from, to - from), moved, error);
            if (error || ::chmod(moved.c_str(), 0644) != 0) return -1;
            text.replace(from, to - from, moved);
        }
        environment.push_back(std::move(text));
    }
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec in a threaded process.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0)
            ::_exit(126);
        char* argv[] = {const_cast<char*>(copy.c_str()), const_cast<char*>(filter.c_str()),
                        nullptr};
        ::execve(copy.c_str(), argv, envp.data());
        ::_exit(127);
    }
    int status = -1;
    const bool waited = pid > 0 && ::waitpid(pid, &status, 0) == pid;
    std::filesystem::remove_all(folder, error);
    if (!waited || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
