#include <iostream>

#include "Cli.h"

int main(int argc, char** argv) {
    const int status = RunCli(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    // Output that never reached stdout (a full disk, a closed pipe) is a failure too.
    if (!std::cout) {
        std::cerr << "vantor-cli: cannot write to standard output\n";
        return status == kExitOk ? kExitImage : status;
    }
    return status;
}
