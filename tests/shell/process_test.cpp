// Programs started for the user, and what the system tells about a running program's file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "framework/process_image.hpp"
#include "platform/linux/spawn_process_launcher.hpp"

namespace fs = std::filesystem;

namespace {

// The process id in the name keeps test programs that run at the same time apart. Two of these
// alive in one process would share a folder, and the first to be destroyed would empty it for
// both, so each test holds one at a time.
struct TemporaryFolder {
    fs::path path = fs::temp_directory_path() / ("zarn-process-" + std::to_string(::getpid()));
    TemporaryFolder() { fs::create_directories(path); }
    ~TemporaryFolder() { fs::remove_all(path); }
};

// A file that does not exist or cannot be opened gives an empty string, not an error. The loop
// that waits for the pid file counts on this.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The word "unset" is the same one the shell script below puts in through ${NAME-unset}. That form
// replaces a missing variable but not an empty one, so both sides tell the two cases apart in the
// same way.
std::string value_or_unset(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "unset";
}

}  // namespace

TEST(ProcessExecutable, NamesTheProgramFileEvenAfterItWasReplaced) {
    EXPECT_EQ(framework::process_executable(), fs::read_symlink("/proc/self/exe").string());

    TemporaryFolder folder;
    // The blank in the file name checks that such a path comes back whole, although the kernel's
    // own mark for a removed file also starts with a blank.
    const fs::path program = folder.path / "zarn sleep";
    fs::copy_file("/bin/sleep", program);
    std::string name = program.string();
    std::string seconds = "30";
    // posix_spawn takes pointers to writable characters, hence data() on named strings, which must
    // outlive the call. The list ends with a null pointer.
    char* argv[] = {name.data(), seconds.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, name.c_str(), nullptr, nullptr, argv, nullptr), 0);
    // As an update does: the running program's file is removed and a new one put there.
    fs::remove(program);
    // Makes sure the case under test is really there: the kernel now adds " (deleted)" to the
    // link's target, and process_executable(pid) has to give the path without it.
    ASSERT_TRUE(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").string().ends_with(" (deleted)"));

    EXPECT_EQ(framework::process_executable(pid), program.string());

    // SIGKILL ends the sleep early, and waitpid then collects the child so that no zombie stays
    // behind. If a check above ends the test first, the child still ends by itself after its 30
    // seconds.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(SpawnProcessLauncher, StartsTheProgramInTheUsersEnvironmentAndTellsWhenItEnds) {
    ::setenv("ZARN_TEST_SESSION_VALUE", "the user's", 1);
    // Both values are read before the overrides below, because they are what the started program
    // is expected to see.
    const std::string users_platform = value_or_unset("QT_QPA_PLATFORM");
    const std::string users_flags = value_or_unset("QTWEBENGINE_CHROMIUM_FLAGS");
    // Has to stand between the two groups of setenv calls: a later call would remember "ours" and
    // "xcb-for-us" as the user's values.
    framework::remember_user_environment();
    // As our own start-up does for this process only.
    ::setenv("QT_QPA_PLATFORM", "xcb-for-us", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--process-per-site", 1);
    ::setenv("ZARN_TEST_SESSION_VALUE", "ours", 1);

    TemporaryFolder folder;
    const fs::path seen = folder.path / "seen";
    platform::linux_backend::SpawnProcessLauncher launcher;
    std::promise<framework::Result<int>> ended;
    // With sh -c, the first argument after the script becomes $0, so the path of the result file
    // reaches the script without being quoted into its text.
    launcher.start("sh",
                   {"-c", "printf '%s|%s|%s' \"${QT_QPA_PLATFORM-unset}\" \"${QTWEBENGINE_CHROMIUM_FLAGS-unset}\" "
                          "\"$ZARN_TEST_SESSION_VALUE\" > \"$0\"; exit 3",
                    seen.string()},
                   [&](framework::Result<int> status) { ended.set_value(std::move(status)); });
    // Blocks until the callback has run. The script writes its file before it exits with 3, so the
    // file can be read from here on.
    auto status = ended.get_future().get();
    ASSERT_TRUE(status.ok()) << status.error_text();
    EXPECT_EQ(*status, 3);
    EXPECT_EQ(read_text(seen), users_platform + "|" + users_flags + "|the user's");
}

TEST(SpawnProcessLauncher, ReturnsAtOnceAndAnswersWhenTheProgramEnds) {
    platform::linux_backend::SpawnProcessLauncher launcher;
    TemporaryFolder folder;
    const fs::path pid_file = folder.path / "pid";
    std::promise<framework::Result<int>> ended;
    auto ending = ended.get_future();
    // A program that stays up, like a settings window the user keeps open.
    launcher.start("sh", {"-c", "echo $$ > \"$0\"; exec sleep 60", pid_file.string()},
                   [&](framework::Result<int> status) { ended.set_value(std::move(status)); });
    // A wait of zero only asks whether the callback has already run. The program sleeps for 60
    // seconds, so an answer here would mean that start() had waited or reported too early.
    EXPECT_EQ(ending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    std::string pid;
    while ((pid = read_text(pid_file)).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // $$ is the shell's process id and exec keeps it, so the signal reaches the sleep itself.
    kill(std::stoi(pid), SIGTERM);
    auto status = ending.get();
    ASSERT_TRUE(status.ok());
    // An end by signal is reported as the shell does it, 128 plus the signal's number: SIGTERM is
    // 15, which gives 143.
    EXPECT_EQ(*status, 128 + SIGTERM);

    // A program that cannot be found is reported through the same callback, as an error with the
    // system's text and not as an exit status.
    std::promise<framework::Result<int>> failed;
    launcher.start("zarn-no-such-program", {}, [&](framework::Result<int> status) { failed.set_value(std::move(status)); });
    auto failure = failed.get_future().get();
    ASSERT_FALSE(failure.ok());
    EXPECT_EQ(failure.error_text(), "No such file or directory");
}
