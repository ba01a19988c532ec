/*
 * Runs helper programs for the tests, waits on conditions and handles scratch files. A
 * ChildProcess is started by its constructor, read through a pipe and reaped once, either by
 * wait() or by the destructor, with `waited_` recording which came first. Output has to be read
 * before waiting, because a child that fills the pipe blocks until somebody reads.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support {

// `arguments` must hold at least the program's name, which is both looked up and used in the error
// message.
ChildProcess::ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
                           bool capture_output, bool quiet) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    // The strings are all in place before any pointer to them is taken below, since a growing
    // vector may move them.
    for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_ends[2] = {-1, -1};
    if (capture_output) {
        if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
        // The child carries these out in order: the pipe must become its standard output before
        // the original descriptors are closed.
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    }
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Answers an error number directly, so anything but 0 is a failure.
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (capture_output) {
        // The parent's copy of the write end has to go, or reading would never reach the end of
        // the output.
        close(pipe_ends[1]);
        output_ = pipe_ends[0];
    }
    if (failed) throw std::runtime_error("cannot start " + arguments[0]);
}

ChildProcess::~ChildProcess() {
    // A reaped process must not be signalled, as its number may already belong to another one.
    if (!waited_) {
        kill(pid_, SIGTERM);
        wait();
    }
    if (output_ >= 0) close(output_);
}

std::optional<std::string> ChildProcess::read_line() {
    std::string line;
    char c;
    // Reads single bytes so that nothing beyond the newline is taken from a later read. For "a\nb"
    // the calls give "a", "b" and then nothing; an empty line gives an empty string.
    while (read(output_, &c, 1) == 1) {
        if (c == '\n') return line;
        line.push_back(c);
    }
    if (line.empty()) return std::nullopt;
    return line;
}

std::string ChildProcess::read_all() {
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = read(output_, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
    return all;
}

// May be called repeatedly, as the status is kept. A child that exits with 2 gives 2, one ended by
// a signal gives -1.
int ChildProcess::wait() {
    if (!waited_) {
        waitpid(pid_, &status_, 0);
        waited_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::string output_of(std::vector<std::string> arguments) {
    ChildProcess child(std::move(arguments), {}, true, true);
    std::string output = child.read_all();
    child.wait();
    return output;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tested before the deadline, so even a limit of 0 tries once.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-paste-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryDirectory::write(const std::string& name, const std::string& bytes) const {
    const auto file = path_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace test_support
