// A started program gets standard input, output and error and no other descriptor of ours,
// found on the search path or by its exact path alike; and every signal at its default action
// with none blocked, whatever this process ignores and the starting thread blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "framework/spawn.hpp"

namespace {

class SpawnProgram : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zarn-spawn-XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Starts the program with its output in a file, waits for it and answers that output.
    std::string output_of(const std::string& program, std::vector<std::string> arguments,
                          framework::ProgramLookup lookup) {
        const std::filesystem::path listing = folder / "output";
        const int saved_output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        const int output = open(listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_EQ(dup2(output, STDOUT_FILENO), STDOUT_FILENO);
        pid_t child = 0;
        const int failed = framework::spawn_program(child, program, std::move(arguments), {"PATH=/usr/bin:/bin"}, lookup);
        dup2(saved_output, STDOUT_FILENO);
        close(saved_output);
        close(output);
        EXPECT_EQ(failed, 0) << program;
        int status = 0;
        if (failed == 0) {
            EXPECT_EQ(waitpid(child, &status, 0), child);
        }
        std::ifstream in(listing);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::filesystem::path folder;
};

}  // namespace

TEST_F(SpawnProgram, OnlyTheStandardDescriptorsReachTheProgram) {
    // Descriptors as a library would leave them: inheritable, one of them high.
    int inheritable = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(inheritable, 3);
    ASSERT_EQ(dup2(inheritable, 200), 200);
    const std::pair<std::string, framework::ProgramLookup> ways[] = {
        {"ls", framework::ProgramLookup::SearchPath},
        {"/bin/ls", framework::ProgramLookup::ExactPath},
    };
    for (const auto& [program, lookup] : ways) {
        // 3 is the folder ls opened to read the list.
        EXPECT_EQ(output_of(program, {program, "/proc/self/fd"}, lookup), "0\n1\n2\n3\n") << program;
    }
    close(200);
    close(inheritable);
}

TEST_F(SpawnProgram, TheProgramStartsWithDefaultSignalsAndNoneBlocked) {
    // Ignored here, as in the program; blocked on the starting thread.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
    std::string seen;
    std::thread starter([&] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        sigaddset(&blocked, SIGRTMIN);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        seen = output_of("/bin/grep", {"/bin/grep", "^Sig\\(Blk\\|Ign\\):", "/proc/self/status"},
                         framework::ProgramLookup::ExactPath);
    });
    starter.join();
    sigaction(SIGPIPE, &before, nullptr);
    // The C library's posix_spawn leaves its own two internal signals (32 and 33) ignored; the
    // started program's C library takes them over at its start.
    EXPECT_EQ(seen, "SigBlk:\t0000000000000000\nSigIgn:\t0000000180000000\n");
}
