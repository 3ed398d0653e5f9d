// The bash completion and the manual page name exactly the commands and long options that
// the command table gives the parser: one added to the table and not to them (or the other
// way round) fails here.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "Cli.h"
#include "CliRunner.h"

namespace {

using Words = std::set<std::string>;

Words TableCommands() {
    Words names;
    for (const CliCommandDescription& c : DescribeCli().commands) names.insert(c.name);
    return names;
}

Words TableOptions() {
    const CliDescription d = DescribeCli();
    Words options(d.options.begin(), d.options.end());
    for (const CliCommandDescription& c : d.commands)
        options.insert(c.options.begin(), c.options.end());
    return options;
}

Words Matches(const std::string& text, const std::regex& pattern, std::size_t group = 0) {
    Words found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it)
        found.insert((*it)[group].str());
    return found;
}

// Every line but comments.
std::string WithoutComments(const std::string& script) {
    std::istringstream in(script);
    std::string line, kept;
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '#') continue;
        kept += line + '\n';
    }
    return kept;
}

Words CompletionOptions(const std::string& script) {
    return Matches(WithoutComments(script), std::regex(R"(--[a-z][a-z0-9-]*)"));
}

// The words offered before any command that are not options, and the words that tell which
// command the line holds: both must be the commands.
Words CompletionCommands(const std::string& script) {
    Words names;
    const std::string code = WithoutComments(script);
    std::smatch m;
    if (std::regex_search(code, m, std::regex(R"(compgen -W '([^']*--version[^']*)')"))) {
        std::istringstream words(m[1].str());
        for (std::string w; words >> w;)
            if (w[0] != '-') names.insert(w);
    }
    Words cases;
    if (std::regex_search(code, m,
                          std::regex(R"(\n\s*([a-z| -]+)\)[^\n]*command=\$\{COMP_WORDS)"))) {
        std::istringstream words(m[1].str());
        for (std::string w; words >> w;)
            if (w != "|") cases.insert(w);
    }
    if (cases != names) return {"(the commands offered and the commands recognised differ)"};
    return names;
}

// Roff writes a dash as \-.
std::string Unescaped(std::string text) {
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
    return text;
}

Words ManualOptions(const std::string& page) {
    Words options;
    for (const std::string& o : Matches(page, std::regex(R"((\\-){2}[a-z]([a-z0-9]|\\-)*)")))
        options.insert(Unescaped(o));
    return options;
}

// Each command has a synopsis line and an entry under COMMANDS.
Words ManualCommands(const std::string& page) {
    const Words synopsis = Matches(page, std::regex(R"(\n\.B vantor-cli ([a-z-]+)\n)"), 1);
    const Words entries = Matches(page, std::regex(R"(\n\.BI ([a-z-]+) " IMAGE" \.\.\.\n)"), 1);
    if (synopsis != entries) return {"(the synopsis and COMMANDS name different commands)"};
    return synopsis;
}

struct DocCase {
    const char* name;
    const char* path;  // from the source folder
    Words (*commands)(const std::string&);
    Words (*options)(const std::string&);
};

class CommandTableDocs : public ::testing::TestWithParam<DocCase> {};

TEST_P(CommandTableDocs, NameWhatTheTableHolds) {
    const DocCase& c = GetParam();
    const std::string text = clitest::ReadText(std::string(VANTOR_SOURCE_DIR) + "/" + c.path);
    ASSERT_FALSE(text.empty()) << c.path;
    EXPECT_EQ(c.commands(text), TableCommands()) << c.path;
    EXPECT_EQ(c.options(text), TableOptions()) << c.path;
}

INSTANTIATE_TEST_SUITE_P(Cli, CommandTableDocs,
                         ::testing::Values(DocCase{"Completion", "packaging/linux/vantor-cli.bash",
                                                   CompletionCommands, CompletionOptions},
                                           DocCase{"ManualPage", "packaging/linux/vantor-cli.1",
                                                   ManualCommands, ManualOptions}),
                         [](const ::testing::TestParamInfo<DocCase>& info) {
                             return info.param.name;
                         });

// The table itself: what the parser was given.
TEST(CliTable, EveryCommandTakesTheCommonOptions) {
    const CliDescription d = DescribeCli();
    EXPECT_EQ(Words(d.options.begin(), d.options.end()), (Words{"--help", "--version"}));
    ASSERT_EQ(TableCommands(),
              (Words{"locate", "show", "set", "check", "export-boot", "import-boot"}));
    for (const CliCommandDescription& c : d.commands) {
        const Words options(c.options.begin(), c.options.end());
        for (const char* common : {"--help", "--jobs", "--quiet", "--allow-outside"})
            EXPECT_EQ(options.count(common), 1u) << c.name << " " << common;
    }
}

}  // namespace
