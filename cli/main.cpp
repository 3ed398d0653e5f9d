#include <algorithm>
#include <iostream>
#include <thread>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "Cli.h"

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

    const int status = RunCli(argc, argv, std::cout, std::cerr, env);
    std::cout.flush();
    // Output that never reached stdout (a full disk, a closed pipe) is a failure too.
    if (!std::cout) {
        std::cerr << "vantor-cli: cannot write to standard output\n";
        return status == kExitOk ? kExitImage : status;
    }
    return status;
}
