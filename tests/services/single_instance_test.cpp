#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "framework/services/single_instance/handover_message.hpp"
#include "framework/services/single_instance/handover_sender.hpp"
#include "framework/services/single_instance/instance_files.hpp"
#include "framework/services/single_instance/single_instance_service.hpp"
#include "temp_folder.hpp"

extern char** environ;

using namespace framework;
using framework::headless::HeadlessBackend;
using framework::headless::HeadlessRunner;
using framework::services::Handover;
using framework::services::SingleInstanceService;
using services_test::TempFolder;

namespace {

struct Call {
    std::vector<std::string> args;
    std::string cwd;
    bool on_loop_thread = false;
};

// What the running instance's callback saw.
class Calls {
public:
    void add(Call call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        changed_.notify_all();
    }
    std::vector<Call> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
        return calls_;
    }
    std::vector<Call> now() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

struct Child {
    pid_t pid = -1;
    int output = -1;  // the child's standard output
};

Child spawn_launch(const std::vector<std::string>& args) {
    std::vector<std::string> all{SINGLE_INSTANCE_LAUNCH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    child.output = pipe_fds[0];
    return child;
}

// The exit code, or 128 + the signal that ended it.
int wait_exit(Child& child) {
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_line(const Child& child) {
    std::string line;
    char c;
    pollfd watched{child.output, POLLIN, 0};
    while (poll(&watched, 1, 10000) > 0 && read(child.output, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        identifier = "com.example.single." + std::to_string(getpid()) + "." + std::to_string(counter++);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    }

    Result<std::optional<App>> build(std::shared_ptr<HeadlessBackend> backend, std::vector<std::string> args) {
        Builder builder(std::move(backend));
        builder.plugin(std::make_unique<SingleInstanceService>(
            [this](const ApplicationHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
                calls.add(Call{args, cwd, app.is_main_thread()});
            },
            std::move(args)));
        AppConfig config;
        config.identifier = identifier;
        return builder.build(config);
    }

    std::unique_ptr<HeadlessRunner> start_first() {
        auto backend = std::make_shared<HeadlessBackend>();
        auto built = build(backend, {"/usr/bin/first"});
        EXPECT_TRUE(built.ok() && built->has_value());
        if (!built.ok() || !built->has_value()) return nullptr;
        return std::make_unique<HeadlessRunner>(backend, std::move(**built));
    }

    std::filesystem::path socket_path() const { return runtime.path() / (identifier + "-sim.sock"); }
    std::filesystem::path data_lock_path() const { return data.path() / identifier / (identifier + "-sim.lock"); }

    TempFolder runtime;
    TempFolder data;
    std::string identifier;
    Calls calls;
};

}  // namespace

TEST(HandoverMessage, SplitsAtEveryBar) {
    struct Case {
        std::string text;
        std::string cwd;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"/home/u|/usr/bin/app|--flag", "/home/u", {"/usr/bin/app", "--flag"}},
        {"/home/u|/usr/bin/app", "/home/u", {"/usr/bin/app"}},
        {"/home/u|", "/home/u", {""}},
        {"|a||b", "", {"a", "", "b"}},
        {"/only-cwd", "/only-cwd", {}},
    };
    for (const Case& c : cases) {
        Handover decoded = services::decode_handover(c.text);
        EXPECT_EQ(decoded.cwd, c.cwd) << c.text;
        EXPECT_EQ(decoded.args, c.args) << c.text;
    }
    EXPECT_EQ(services::encode_handover("/home/u", {"/usr/bin/app", "a b", "c"}), "/home/u|/usr/bin/app|a b|c");
}

TEST_F(SingleInstanceTest, ASecondInstanceHandsOverAndEnds) {
    auto first = start_first();
    ASSERT_TRUE(first);
    auto second = build(std::make_shared<HeadlessBackend>(), {"/usr/bin/second", "--minimized", "x y"});
    ASSERT_TRUE(second.ok()) << second.error_text();
    EXPECT_FALSE(second->has_value()) << "the second instance must end";

    auto seen = calls.wait_for(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].args, (std::vector<std::string>{"/usr/bin/second", "--minimized", "x y"}));
    EXPECT_EQ(seen[0].cwd, std::filesystem::current_path().string());
    EXPECT_TRUE(seen[0].on_loop_thread);
}

TEST_F(SingleInstanceTest, ASecondProcessHandsOverItsCommandLineAndExitsWithZero) {
    auto first = start_first();
    ASSERT_TRUE(first);
    Child second = spawn_launch({identifier, "second"});
    EXPECT_EQ(wait_exit(second), 0);
    auto seen = calls.wait_for(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].args, (std::vector<std::string>{SINGLE_INSTANCE_LAUNCH, identifier, "second"}));
}

TEST_F(SingleInstanceTest, TheFirstInstanceOfAnIdentifierStarts) {
    Child only = spawn_launch({identifier, "second"});
    EXPECT_EQ(wait_exit(only), 3);
    // It removed its socket when it ended.
    EXPECT_FALSE(std::filesystem::exists(socket_path()));
}

TEST_F(SingleInstanceTest, TheLockAndSocketOfACrashedInstanceAreTakenOver) {
    Child crashed = spawn_launch({identifier, "hold"});
    ASSERT_EQ(read_line(crashed), "ready");
    kill(crashed.pid, SIGKILL);
    EXPECT_EQ(wait_exit(crashed), 128 + SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(socket_path())) << "a crash leaves the socket behind";

    auto first = start_first();
    ASSERT_TRUE(first);
    Child second = spawn_launch({identifier, "second"});
    EXPECT_EQ(wait_exit(second), 0);
    EXPECT_EQ(calls.wait_for(1).size(), 1u);
}

TEST_F(SingleInstanceTest, AfterTheFirstInstanceEndsTheNextLaunchStartsNormally) {
    {
        auto first = start_first();
        ASSERT_TRUE(first);
    }
    // The first app is gone with its runner: no lock, no socket.
    Child next = spawn_launch({identifier, "second"});
    EXPECT_EQ(wait_exit(next), 3);
}

TEST_F(SingleInstanceTest, ProcessesOfAnotherUserAreNotHeard) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    auto first = start_first();
    ASSERT_TRUE(first);
    // Open the folder and the socket to everyone, so that only the peer check stands in the way.
    ASSERT_EQ(chmod(runtime.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(socket_path().c_str(), 0777), 0);
    Child intruder = spawn_launch({socket_path().string(), "send-as", "65534"});
    EXPECT_EQ(wait_exit(intruder), static_cast<int>(services::HandoverOutcome::Unconfirmed));

    // The same user is still heard afterwards, and the intruder's message never arrived.
    EXPECT_EQ(services::send_handover(socket_path(), "/here|me", std::chrono::milliseconds(500)),
              services::HandoverOutcome::Delivered);
    auto seen = calls.wait_for(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cwd, "/here");
}

TEST_F(SingleInstanceTest, WithoutAUsableRuntimeFolderAPrivateOneIsUsed) {
    EXPECT_EQ(*services::instance_runtime_dir(identifier), runtime.path());
    TempFolder cache;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    const std::string unusable[] = {"", "relative/path", (runtime.path() / "missing").string()};
    for (const std::string& value : unusable) {
        setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
        auto folder = services::instance_runtime_dir(identifier);
        ASSERT_TRUE(folder.ok()) << folder.error_text();
        EXPECT_EQ(*folder, cache.path() / identifier);
        struct stat info {};
        ASSERT_EQ(lstat(folder->c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, geteuid());
        std::filesystem::remove_all(*folder);
    }
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(SingleInstanceTest, APrivateFolderTakenBySomethingElseIsRefused) {
    unsetenv("XDG_RUNTIME_DIR");
    TempFolder cache;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    ASSERT_EQ(symlink(runtime.path().c_str(), (cache.path() / identifier).c_str()), 0);
    auto folder = services::instance_runtime_dir(identifier);
    unsetenv("XDG_CACHE_HOME");
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error_text().find("is not a folder of this user"), std::string::npos) << folder.error_text();
}

// A launch without a runtime folder, or with another one, finds the instance that works on the
// same data folder through that folder's lock, and hands over to it.
TEST_F(SingleInstanceTest, ALaunchWithAnotherRuntimeFolderHandsOverThroughTheDataFolder) {
    auto first = start_first();
    ASSERT_TRUE(first);
    TempFolder other_runtime;
    TempFolder cache;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    const std::optional<std::string> runtime_folders[] = {other_runtime.path().string(), std::nullopt};
    for (const auto& runtime_folder : runtime_folders) {
        if (runtime_folder) {
            setenv("XDG_RUNTIME_DIR", runtime_folder->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        Child second = spawn_launch({identifier, "second"});
        EXPECT_EQ(wait_exit(second), 0) << runtime_folder.value_or("no runtime folder");
    }
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(calls.wait_for(2).size(), 2u);
}

// An instance that holds the data folder but cannot be reached (it hangs) does not keep the
// next launch from starting; that launch does not count as the data folder's own instance.
TEST_F(SingleInstanceTest, AnUnreachableHolderOfTheDataFolderLeavesItToIt) {
    std::filesystem::create_directories(data_lock_path().parent_path());
    int held = open(data_lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string gone = (runtime.path() / "gone.sock").string();
    ASSERT_EQ(write(held, gone.data(), gone.size()), static_cast<ssize_t>(gone.size()));

    auto backend = std::make_shared<HeadlessBackend>();
    auto built = build(backend, {"/usr/bin/beside"});
    ASSERT_TRUE(built.ok() && built->has_value()) << built.error_text();
    HeadlessRunner beside(backend, std::move(**built));
    auto* service = beside.handle().service<SingleInstanceService>();
    ASSERT_NE(service, nullptr);
    EXPECT_FALSE(service->holds_data_folder());
    close(held);
}

TEST_F(SingleInstanceTest, TheFirstInstanceHoldsTheDataFolderAndNamesItsSocketThere) {
    auto first = start_first();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->handle().service<SingleInstanceService>()->holds_data_folder());
    EXPECT_EQ(services::recorded_in_lock(data_lock_path()), socket_path().string());
    struct stat info {};
    ASSERT_EQ(stat(data_lock_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}
