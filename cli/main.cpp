#include <algorithm>
#include <iostream>
#include <thread>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "ChdFormat.h"
#include "Cli.h"
#ifdef _WIN32
#include "WinConsole.h"
#endif

namespace {

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(2) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    CliEnvironment env;
    env.errIsTerminal = StandardErrorIsTerminal();
    env.processors = std::max(1u, std::thread::hardware_concurrency());
    env.containers = {&ChdFormat()};

#ifdef _WIN32
    const CWinConsole console(argc, argv);
    const int status = RunCli(console.Argc(), console.Argv(), std::cout, std::cerr, env);
#else
    const int status = RunCli(argc, argv, std::cout, std::cerr, env);
#endif
    std::cout.flush();
    // Output that never reached stdout (a full disk, a closed pipe) is a failure too.
    if (!std::cout) {
        std::cerr << "vantor-cli: cannot write to standard output\n";
        return status == kExitOk ? kExitImage : status;
    }
    return status;
}
