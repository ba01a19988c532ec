// A started program gets standard input, output and error and no other descriptor of ours,
// found on the search path or by its exact path alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/spawn.hpp"

TEST(SpawnDescriptors, OnlyTheStandardDescriptorsReachTheProgram) {
    char pattern[] = "/tmp/zarn-spawn-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    // Descriptors as a library would leave them: inheritable, one of them high.
    int inheritable = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(inheritable, 3);
    ASSERT_EQ(dup2(inheritable, 200), 200);

    const std::filesystem::path listing = folder / "descriptors";
    const std::pair<std::string, framework::ProgramLookup> ways[] = {
        {"ls", framework::ProgramLookup::SearchPath},
        {"/bin/ls", framework::ProgramLookup::ExactPath},
    };
    for (const auto& [program, lookup] : ways) {
        // The program's output goes to the listing for the moment of the start.
        const int saved_output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        const int output = open(listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_EQ(dup2(output, STDOUT_FILENO), STDOUT_FILENO);
        pid_t child = 0;
        const int failed = framework::spawn_program(child, program, {program, "/proc/self/fd"}, {"PATH=/usr/bin:/bin"}, lookup);
        dup2(saved_output, STDOUT_FILENO);
        close(saved_output);
        close(output);
        ASSERT_EQ(failed, 0) << program;
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::ifstream in(listing);
        std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 3 is the folder ls opened to read the list.
        EXPECT_EQ(seen, "0\n1\n2\n3\n") << program;
    }
    close(200);
    close(inheritable);
    std::filesystem::remove_all(folder);
}
