// Runs a helper program (chdman and the like) from a test, with no shell between, so no
// argument is ever parsed as a command. posix_spawn rather than fork: a forked child of a
// process that already runs threads (Qt's, the worker's) is fatal under ThreadSanitizer.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace testspawn {

// Starts the program with its output thrown away; its process id, or -1. A program without a
// slash is looked up on PATH.
inline pid_t StartQuiet(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    return spawned == 0 ? pid : -1;
}

// The exit code of a started program, or -1 when it did not exit by itself (a signal ended it).
inline int WaitExit(pid_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program to its end: its exit code, or -1.
inline int RunQuiet(const std::string& program, std::vector<std::string> args) {
    return WaitExit(StartQuiet(program, std::move(args)));
}

}  // namespace testspawn
