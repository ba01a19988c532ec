#pragma once
// Other programs for the integration tests: started without a shell, ended when the test ends.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
public:
    // Starts `arguments` (the program looked up on PATH) with extra "NAME=value" variables;
    // its standard output can be read with read_line() when `capture_output` is set, and its
    // error output is dropped when `quiet` is.
    ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment = {},
                 bool capture_output = false, bool quiet = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // One line of standard output without its newline; nothing at its end.
    std::optional<std::string> read_line();
    // Everything the program writes until it ends, and its exit status.
    std::string read_all();
    int wait();

private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool waited_ = false;
    int status_ = 0;
};

// Runs a program to its end and answers its standard output (its complaints are dropped).
std::string output_of(std::vector<std::string> arguments);

// Polls `condition` until it holds or `limit` passes; answers whether it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit);

class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

}  // namespace test_support
