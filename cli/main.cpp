#include <iostream>

#include "Cli.h"
#ifdef _WIN32
#include "WinConsole.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    const CWinConsole console(argc, argv);
    const int status = RunCli(console.Argc(), console.Argv(), std::cout, std::cerr);
#else
    const int status = RunCli(argc, argv, std::cout, std::cerr);
#endif
    std::cout.flush();
    // Output that never reached stdout (a full disk, a closed pipe) is a failure too.
    if (!std::cout) {
        std::cerr << "vantor-cli: cannot write to standard output\n";
        return status == kExitOk ? kExitImage : status;
    }
    return status;
}
