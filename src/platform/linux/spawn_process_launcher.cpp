/*
 * Starts a program and reports its end through the handler once per start: with the error text if
 * it could not be started, otherwise with its exit code. The wait, which also reaps the child,
 * normally runs on a detached thread.
 */
#include "spawn_process_launcher.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "framework/process_image.hpp"
#include "framework/spawn.hpp"

namespace platform::linux_backend {
namespace {

framework::Result<int> wait_for_exit(pid_t pid) {
    int status = 0;
    // A signal handled by this thread can interrupt the wait with EINTR; the child is still
    // running then, so the wait is repeated.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return framework::make_error(std::strerror(errno));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // For example, SIGKILL (9) gives 137.
    return 128 + WTERMSIG(status);  // killed by a signal: never a success
}

}  // namespace

void SpawnProcessLauncher::start(const std::string& program, const std::vector<std::string>& arguments,
                                 ExitHandler on_exit) {
    std::vector<std::string> argument_texts;
    argument_texts.reserve(arguments.size() + 1);
    // By convention the first argument is the program's own name, so the caller's arguments start
    // at index 1.
    argument_texts.push_back(program);
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    pid_t pid = 0;
    if (int failed = framework::spawn_program(pid, program, std::move(argument_texts), framework::user_environment(),
                                              framework::ProgramLookup::SearchPath);
        failed != 0) {
        // Here the handler runs on the caller's thread, before start returns.
        on_exit(framework::make_error(std::strerror(failed)));
        return;
    }
    try {
        // Both captures are copies, because the thread outlives this call.
        std::thread([pid, on_exit] { on_exit(wait_for_exit(pid)); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: wait here rather than leave the program unreaped.
        on_exit(wait_for_exit(pid));
    }
}

}  // namespace platform::linux_backend
