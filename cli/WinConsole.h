// Windows start-up for vantor-cli: arguments as UTF-8 and output bytes as the program writes
// them, so that the commands behave as they do elsewhere.
#pragma once

#include <string>
#include <vector>

class CWinConsole {
public:
    // Reads the wide command line (argv arrives in the ANSI code page, which loses characters),
    // sets the console to UTF-8 and standard output and error to binary (LF line ends, no
    // CR LF, the same bytes as on other systems). argv is kept when the wide line cannot be read.
    CWinConsole(int argc, char** argv);
    int Argc() const { return static_cast<int>(m_pointers.size()) - 1; }
    const char* const* Argv() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_args;
    std::vector<const char*> m_pointers;  // m_args' texts, then a null
};

// UTF-8 for a wide text; invalid UTF-16 becomes U+FFFD.
std::string Utf8FromWide(const std::wstring& wide);
