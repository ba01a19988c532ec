/*
 * Runs the single-instance service against itself, inside this process, in child processes started
 * from a helper program, and in a forked process of another user. A first instance takes a lock
 * and a socket in the runtime folder and a second lock in the data folder; a later launch finds
 * one of them held, sends its working folder and arguments to the socket, and ends. The first
 * instance's callback stores what arrives in Calls, on which the tests wait, since delivery comes
 * from the loop's thread. Other tests plant odd files, links and permissions at the expected paths
 * and check that these are refused or avoided.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "framework/services/single_instance/handover_message.hpp"
#include "framework/services/single_instance/handover_sender.hpp"
#include "framework/services/single_instance/instance_files.hpp"
#include "framework/services/single_instance/single_instance_service.hpp"
#include "temp_folder.hpp"

// Handed to each spawned child, so the XDG variables a test sets with setenv also decide where the
// child looks for locks and sockets.
extern char** environ;

using namespace framework;
using framework::headless::HeadlessBackend;
using framework::headless::HeadlessRunner;
using framework::services::Handover;
using framework::services::SingleInstanceService;
using services_test::TempFolder;

namespace {

// on_loop_thread is recorded inside the callback, because that is the one place where the calling
// thread can be determined.
struct Call {
    std::vector<std::string> args;
    std::string cwd;
    bool on_loop_thread = false;
};

// What the running instance's callback saw.
class Calls {
public:
    // Called from the instance's callback while the test thread may be waiting, so the list
    // changes under the lock and waiters are woken afterwards.
    void add(Call call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        changed_.notify_all();
    }
    // Returns a copy as soon as at least count calls are there, or after ten seconds with whatever
    // has arrived. Callers therefore check the size themselves, which also reveals surplus calls
    // that are already there.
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

// Holds a process id and an open descriptor without releasing either; wait_exit reaps the one and
// closes the other.
struct Child {
    pid_t pid = -1;
    int output = -1;  // the child's standard output
};

// Starts the helper program with its standard output connected to a pipe, whose reading end is
// returned in the Child. The arguments follow the program's own path, as on a normal command line.
Child spawn_launch(const std::vector<std::string>& args) {
    std::vector<std::string> all{SINGLE_INSTANCE_LAUNCH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in all, so they are taken once that vector is complete;
    // growing it later could move the strings.
    for (auto& arg : all) argv.push_back(arg.data());
    // posix_spawn finds the end of the arguments by this null pointer.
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
    // The parent gives up its copy of the writing end; otherwise a read would never see the end of
    // the output after the child has ended.
    close(pipe_fds[1]);
    child.output = pipe_fds[0];
    return child;
}

// The exit code, or 128 + the signal that ended it.
int wait_exit(Child& child) {
    int status = 0;
    // Blocks until the child ends and reaps it. A child killed by SIGKILL, signal 9, yields 137,
    // which cannot be mistaken for the small exit codes of the helper.
    waitpid(child.pid, &status, 0);
    close(child.output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads byte by byte so that nothing behind the line break is consumed. It waits up to ten seconds
// for each byte; on a timeout or the end of the output it returns what it has so far, possibly
// nothing.
std::string read_line(const Child& child) {
    std::string line;
    char c;
    pollfd watched{child.output, POLLIN, 0};
    while (poll(&watched, 1, 10000) > 0 && read(child.output, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

void write_file_mode(const std::filesystem::path& path, mode_t mode) {
    std::filesystem::create_directories(path.parent_path());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    // The mode is set separately because the one given to open applies just to a new file and is
    // reduced by the umask.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// A process of another user that holds the runtime lock and listens on the socket: bound and
// locked as root, then running as `uid` when it begins to listen (the credentials a peer sees).
// It counts the bytes any connection sends it.
class ForeignListener {
public:
    // Forks a child that takes over the foreign role and returns once that child is listening. Two
    // pipes connect them: one carries a single byte when the child is ready, the other the byte
    // counts.
    ForeignListener(const std::filesystem::path& lock, const std::filesystem::path& socket, uid_t uid) {
        int ready[2], counted[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(counted), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(counted[0]);
            int lock_fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            auto address = services::socket_address(socket);
            // The order matters. Locking and binding happen as root, since the other user could
            // not enter the private folder. The group is changed before the user, because
            // afterwards the right to do so is gone. Listening comes last, as the kernel then
            // records the credentials that a connecting process will see.
            if (lock_fd < 0 || flock(lock_fd, LOCK_EX) != 0 || fd < 0 || !address ||
                bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0 ||
                setgid(uid) != 0 || setuid(uid) != 0 || listen(fd, 8) != 0) {
                // _exit leaves the forked copy without running the test program's exit handlers or
                // flushing its buffers a second time.
                _exit(1);
            }
            char one = '1';
            // Sent after listen, so once the parent has read it a connection can succeed.
            if (write(ready[1], &one, 1) != 1) _exit(1);
            uint64_t total = 0;
            for (;;) {
                int connection = accept(fd, nullptr, nullptr);
                if (connection < 0) break;
                char buffer[256];
                ssize_t got;
                while ((got = read(connection, buffer, sizeof(buffer))) > 0) total += static_cast<uint64_t>(got);
                close(connection);
                // Reported when a connection ends, as the running total over all connections so
                // far and not as the size of the last one.
                if (write(counted[1], &total, sizeof(total)) != sizeof(total)) _exit(1);
            }
            _exit(0);
        }
        close(ready[1]);
        close(counted[1]);
        counted_ = counted[0];
        char one = 0;
        pollfd watched{ready[0], POLLIN, 0};
        // Waits at most ten seconds. If the child failed to set up, it exits, its end of the pipe
        // closes and the read returns nothing, which fails the expectation.
        EXPECT_TRUE(poll(&watched, 1, 10000) == 1 && read(ready[0], &one, 1) == 1 && one == '1');
        close(ready[0]);
    }
    // The child waits in accept without end, so it has to be killed; waitpid then removes it from
    // the process table.
    ~ForeignListener() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        close(counted_);
    }
    // What the connections that ended so far sent, in all.
    uint64_t bytes_received() {
        uint64_t total = 0;
        pollfd watched{counted_, POLLIN, 0};
        // Reads totals until none comes for 200 milliseconds and keeps the last, which includes
        // the ones before it. If no connection was made, the result stays 0.
        while (poll(&watched, 1, 200) == 1 && read(counted_, &total, sizeof(total)) == sizeof(total)) {
        }
        return total;
    }

private:
    pid_t pid_ = -1;
    int counted_ = -1;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    // The process id and the counter make the identifier unique, so tests, even those of parallel
    // runs, cannot meet on the same locks or sockets.
    void SetUp() override {
        static std::atomic<int> counter{0};
        identifier = "com.example.single." + std::to_string(getpid()) + "." + std::to_string(counter++);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    }

    // The arguments stand for the launch's command line, which lets one process play several
    // launches. An error means that the launch was refused, a success without an App that it
    // handed over and must end, and a success with an App that it runs.
    Result<std::optional<App>> build(std::shared_ptr<HeadlessBackend> backend, std::vector<std::string> args) {
        Builder builder(std::move(backend));
        builder.plugin(std::make_unique<SingleInstanceService>(
            [this](const ApplicationHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
                calls.add(Call{args, cwd, app.is_main_thread()});
            },
            std::move(args)));
        AppConfig config;
        config.product_name = "Instance Test";
        config.identifier = identifier;
        return builder.build(config);
    }

    // Returns null on failure, because ASSERT cannot be used in a function with a result; callers
    // check the pointer. The runner owns the App, so destroying the runner ends the instance and
    // releases its locks and its socket.
    std::unique_ptr<HeadlessRunner> start_first() {
        auto backend = std::make_shared<HeadlessBackend>();
        auto built = build(backend, {"/usr/bin/first"});
        EXPECT_TRUE(built.ok() && built->has_value());
        if (!built.ok() || !built->has_value()) return nullptr;
        return std::make_unique<HeadlessRunner>(backend, std::move(**built));
    }

    // These names repeat the service's own scheme, so a change there has to be followed here.
    std::filesystem::path socket_path() const { return runtime.path() / (identifier + "-sim.sock"); }
    std::filesystem::path data_lock_path() const { return data.path() / identifier / (identifier + "-sim.lock"); }

    TempFolder runtime;
    TempFolder data;
    std::string identifier;
    // The callback given to the service refers to this member. Runners are local to the test
    // bodies and end before the fixture, so the list is still there for a late call.
    Calls calls;
};

}  // namespace

TEST(HandoverMessage, SplitsAtEveryBar) {
    struct Case {
        std::string text;
        std::string cwd;
        std::vector<std::string> args;
    };
    // The part before the first bar is the working folder, and each further bar begins an
    // argument. "/home/u|" thus has one empty argument, while a text without a bar has none at
    // all.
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
    // Encoding joins the parts with bars and changes nothing else, so the space within an argument
    // needs no quoting.
    EXPECT_EQ(services::encode_handover("/home/u", {"/usr/bin/app", "a b", "c"}), "/home/u|/usr/bin/app|a b|c");
}

TEST_F(SingleInstanceTest, ASecondInstanceHandsOverAndEnds) {
    auto first = start_first();
    ASSERT_TRUE(first);
    auto second = build(std::make_shared<HeadlessBackend>(), {"/usr/bin/second", "--minimized", "x y"});
    ASSERT_TRUE(second.ok()) << second.error_text();
    // Handing over counts as success; the missing App is what tells the caller to end.
    EXPECT_FALSE(second->has_value()) << "the second instance must end";

    auto seen = calls.wait_for(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].args, (std::vector<std::string>{"/usr/bin/second", "--minimized", "x y"}));
    EXPECT_EQ(seen[0].cwd, std::filesystem::current_path().string());
    // The callback may touch the application's state, so it has to run on the loop's thread rather
    // than on the one that accepts connections.
    EXPECT_TRUE(seen[0].on_loop_thread);
}

TEST_F(SingleInstanceTest, ASecondProcessHandsOverItsCommandLineAndExitsWithZero) {
    auto first = start_first();
    ASSERT_TRUE(first);
    Child second = spawn_launch({identifier, "second"});
    EXPECT_EQ(wait_exit(second), 0);
    auto seen = calls.wait_for(1);
    ASSERT_EQ(seen.size(), 1u);
    // The helper passes no arguments to the service, so what arrives is the child's real command
    // line, beginning with the program's path.
    EXPECT_EQ(seen[0].args, (std::vector<std::string>{SINGLE_INSTANCE_LAUNCH, identifier, "second"}));
}

TEST_F(SingleInstanceTest, TheFirstInstanceOfAnIdentifierStarts) {
    Child only = spawn_launch({identifier, "second"});
    // 3 is the helper's code for having started itself, so nobody was there to take the hand-over.
    EXPECT_EQ(wait_exit(only), 3);
    // It removed its socket when it ended.
    EXPECT_FALSE(std::filesystem::exists(socket_path()));
}

TEST_F(SingleInstanceTest, TheLockAndSocketOfACrashedInstanceAreTakenOver) {
    Child crashed = spawn_launch({identifier, "hold"});
    // Killed before this line appears, the child might not have created its lock and socket yet,
    // and there would be nothing to take over.
    ASSERT_EQ(read_line(crashed), "ready");
    kill(crashed.pid, SIGKILL);
    EXPECT_EQ(wait_exit(crashed), 128 + SIGKILL);
    // SIGKILL leaves no time to clean up. The kernel drops the lock with the process, but the
    // socket's name stays in the folder.
    ASSERT_TRUE(std::filesystem::exists(socket_path())) << "a crash leaves the socket behind";

    auto first = start_first();
    ASSERT_TRUE(first);
    // Shows that the new instance really listens at the name it took over from the dead one, and
    // did not merely start.
    Child second = spawn_launch({identifier, "second"});
    EXPECT_EQ(wait_exit(second), 0);
    EXPECT_EQ(calls.wait_for(1).size(), 1u);
}

TEST_F(SingleInstanceTest, AfterTheFirstInstanceEndsTheNextLaunchStartsNormally) {
    {
        // The block's end destroys the runner and with it the instance.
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
    // Connecting to a Unix socket needs write permission on it, which the other user lacks until
    // this change.
    ASSERT_EQ(chmod(socket_path().c_str(), 0777), 0);
    // Its own sender would not even write to a listener of another user; written directly,
    // the message is read by no one and never confirmed.
    Child polite = spawn_launch({socket_path().string(), "send-as", "65534"});
    // The helper exits with the number of the outcome, so the sender itself recognised the foreign
    // listener.
    EXPECT_EQ(wait_exit(polite), static_cast<int>(services::HandoverOutcome::OtherUser));
    Child intruder = spawn_launch({socket_path().string(), "write-as", "65534"});
    // 1 means connected but not confirmed; 90 or 91 would mean that the child could not change its
    // user or connect, and the test would prove nothing.
    EXPECT_EQ(wait_exit(intruder), 1);

    // The same user is still heard afterwards, and the intruder's message never arrived.
    EXPECT_EQ(services::send_handover(socket_path(), "/here|me", std::chrono::milliseconds(500)),
              services::HandoverOutcome::Delivered);
    // A message from the intruder would have been sent earlier, and would stand first with the
    // folder /elsewhere.
    auto seen = calls.wait_for(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cwd, "/here");
}

TEST_F(SingleInstanceTest, WithoutAUsableRuntimeFolderAPrivateOneIsUsed) {
    // First the normal case, so that the fallback below is known to come from the changed
    // variable.
    EXPECT_EQ(*services::instance_runtime_dir(identifier), runtime.path());
    TempFolder cache;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    // An empty value, a path that is not absolute and a folder that does not exist are each
    // treated as if no runtime folder were given.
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
        // Removed after each value, so the next one has to create the folder with the right mode
        // and owner again.
        std::filesystem::remove_all(*folder);
    }
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(SingleInstanceTest, APrivateFolderTakenBySomethingElseIsRefused) {
    unsetenv("XDG_RUNTIME_DIR");
    TempFolder cache;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    // The link leads to a folder that this user owns, so it is the link itself that is refused and
    // not its target.
    ASSERT_EQ(symlink(runtime.path().c_str(), (cache.path() / identifier).c_str()), 0);
    auto folder = services::instance_runtime_dir(identifier);
    // The variable is cleared before the first ASSERT, which could leave the test early and pass
    // it on to the next one.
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
    // Either way the launch looks at a runtime lock that is free, and learns of the first instance
    // just through the lock in the data folder.
    const std::optional<std::string> runtime_folders[] = {other_runtime.path().string(), std::nullopt};
    for (const auto& runtime_folder : runtime_folders) {
        if (runtime_folder) {
            setenv("XDG_RUNTIME_DIR", runtime_folder->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        // The child inherits the changed variables, while the first instance keeps the socket it
        // opened under the old ones.
        Child second = spawn_launch({identifier, "second"});
        EXPECT_EQ(wait_exit(second), 0) << runtime_folder.value_or("no runtime folder");
    }
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(calls.wait_for(2).size(), 2u);
}

// An instance that holds the data folder but cannot be reached (it hangs, or its socket was
// removed) keeps the next launch from starting beside it: two copies on one data folder would
// delete each other's recordings. The launch says why and holds nothing.
TEST_F(SingleInstanceTest, AnUnreachableHolderOfTheDataFolderKeepsTheLaunchFromStarting) {
    std::filesystem::create_directories(data_lock_path().parent_path());
    int held = open(data_lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    // The test plays the holder itself. A flock belongs to the opened file and not to the process,
    // so the service, which opens the file again, finds it taken although both run in one process.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string gone = (runtime.path() / "gone.sock").string();
    // The lock file holds the path of its holder's socket. This one names a socket that does not
    // exist, so the launch finds a holder but cannot connect to it.
    ASSERT_EQ(write(held, gone.data(), gone.size()), static_cast<ssize_t>(gone.size()));

    auto built = build(std::make_shared<HeadlessBackend>(), {"/usr/bin/beside"});
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error_text(), "Instance Test is already running on the data folder " + data_lock_path().parent_path().string() +
                                      " but cannot be reached (the copy that holds " + data_lock_path().string() +
                                      " does not answer); quit it, or end its process, and start again");
    // Nothing of the launch is left: the next one still finds the runtime folder free.
    EXPECT_FALSE(std::filesystem::exists(socket_path()));
    close(held);
}

// The socket of the running instance removed (by a cleaner of the runtime folder), or moved
// away: the instance listens at its name again, and a second process hands over as before.
TEST_F(SingleInstanceTest, ASocketRemovedFromUnderTheInstanceIsMadeAgain) {
    auto first = start_first();
    ASSERT_TRUE(first);
    // In the first round the name is removed; in the second the socket lives on under another
    // name, so the instance must notice that its own path no longer leads to it.
    for (bool moved : {false, true}) {
        struct stat before {};
        ASSERT_EQ(lstat(socket_path().c_str(), &before), 0);
        if (moved) {
            std::filesystem::rename(socket_path(), runtime.path() / "elsewhere.sock");
        } else {
            ASSERT_TRUE(std::filesystem::remove(socket_path()));
        }
        struct stat after {};
        // Waits up to five seconds, 500 times 10 milliseconds, until something stands at the name
        // again whose inode differs from the old socket's.
        for (int tries = 0; tries < 500 && (lstat(socket_path().c_str(), &after) != 0 || after.st_ino == before.st_ino); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(S_ISSOCK(after.st_mode)) << "moved " << moved;
        Child second = spawn_launch({identifier, "second"});
        EXPECT_EQ(wait_exit(second), 0);
    }
    // The calls add up over both rounds, one for each second process.
    EXPECT_EQ(calls.wait_for(2).size(), 2u);
}

// Only a regular file of this user serves as a lock: whatever else stands at its name is
// refused and left as it is, and the launch does not start.
TEST_F(SingleInstanceTest, AnythingButARegularFileAtALocksNameIsRefusedAndLeftAlone) {
    // Never created by the test: the link points at nothing, so opening it with permission to
    // create would bring this file into being.
    const std::filesystem::path target = data.path() / "target";
    struct Case {
        const char* kind;
        std::function<void(const std::filesystem::path&)> plant;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
        {"a link", [&](const std::filesystem::path& at) { std::filesystem::create_symlink(target, at); }},
        {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
    };
    const std::filesystem::path runtime_lock = runtime.path() / (identifier + "-sim.lock");
    // Both locks are tried with each kind, since a launch takes them one after the other and
    // either one can be blocked.
    for (const std::filesystem::path& lock : {data_lock_path(), runtime_lock}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.kind) + " at " + lock.string());
            std::filesystem::create_directories(lock.parent_path());
            // A launch of an earlier round may have left an ordinary lock file here, and planting
            // would then fail because the name exists. If nothing is there, remove does nothing.
            std::filesystem::remove(lock);
            c.plant(lock);
            // Taken without following links, so the comparison after the launch would notice if
            // the link had been replaced by a file.
            const auto planted = std::filesystem::symlink_status(lock).type();
            auto built = build(std::make_shared<HeadlessBackend>(), {"/usr/bin/second"});
            ASSERT_FALSE(built.ok());
            EXPECT_NE(built.error_text().find("the instance lock " + lock.string() + " is " + c.kind +
                                              ", not a regular file of this user, and is left as it is"),
                      std::string::npos)
                << built.error_text();
            EXPECT_EQ(std::filesystem::symlink_status(lock).type(), planted);
            EXPECT_FALSE(std::filesystem::exists(target)) << "created through the link";
            std::filesystem::remove(lock);
        }
    }
    // A lock file no one may open is refused too (root opens any file: nothing to refuse then).
    if (geteuid() != 0) {
        // Mode 0 denies opening even to the owner, so the refusal comes from the failed open and
        // not from the kind of file.
        write_file_mode(data_lock_path(), 0);
        auto built = build(std::make_shared<HeadlessBackend>(), {"/usr/bin/second"});
        ASSERT_FALSE(built.ok());
        EXPECT_NE(built.error_text().find("failed to open instance lock " + data_lock_path().string()), std::string::npos)
            << built.error_text();
        EXPECT_TRUE(std::filesystem::exists(data_lock_path()));
    }
}

// A listener of another user at the socket gets nothing: not the working folder, not the
// arguments. The launch goes on to the data folder, which it then holds.
TEST_F(SingleInstanceTest, NothingIsHandedToAListenerOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    // Holds the runtime lock as well as the socket, so the launch takes it for a running instance
    // and tries to reach it.
    ForeignListener foreign(runtime.path() / (identifier + "-sim.lock"), socket_path(), 65534);
    EXPECT_EQ(services::send_handover(socket_path(), "/here|secret", std::chrono::milliseconds(500)),
              services::HandoverOutcome::OtherUser);

    auto backend = std::make_shared<HeadlessBackend>();
    auto built = build(backend, {"/usr/bin/second", "secret"});
    ASSERT_TRUE(built.ok() && built->has_value()) << built.error_text();
    // The runner keeps the App alive, so that its service can be asked what it holds.
    HeadlessRunner runner(backend, std::move(**built));
    // With the runtime lock in foreign hands, the data folder's lock is what guards this instance.
    EXPECT_TRUE(runner.handle().service<SingleInstanceService>()->holds_data_folder());
    // Covers both attempts, the direct send above and the launch: each may have connected, but
    // neither wrote a byte.
    EXPECT_EQ(foreign.bytes_received(), 0u);
}

// A runtime folder that others may enter or write into is not used: a private folder in the
// user's cache folder takes its place.
TEST_F(SingleInstanceTest, ARuntimeFolderOpenToOthersIsNotUsed) {
    TempFolder cache;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    // The modes differ from 0700 by giving something to the group, to others or to both; even
    // 0701, which lets others merely pass through the folder, rules it out.
    for (mode_t mode : {0777, 0770, 0711, 0701}) {
        ASSERT_EQ(chmod(runtime.path().c_str(), mode), 0);
        auto folder = services::instance_runtime_dir(identifier);
        ASSERT_TRUE(folder.ok()) << folder.error_text();
        EXPECT_EQ(*folder, cache.path() / identifier) << std::oct << mode;
    }
    ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
    // With the mode back at 0700 the same folder is accepted again, so the permissions alone were
    // the reason.
    EXPECT_EQ(*services::instance_runtime_dir(identifier), runtime.path());
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(SingleInstanceTest, TheFirstInstanceHoldsTheDataFolderAndNamesItsSocketThere) {
    auto first = start_first();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->handle().service<SingleInstanceService>()->holds_data_folder());
    // This recorded path is how a launch with a different runtime folder finds the socket to
    // connect to.
    EXPECT_EQ(services::recorded_in_lock(data_lock_path()), socket_path().string());
    struct stat info {};
    ASSERT_EQ(stat(data_lock_path().c_str(), &info), 0);
    // The lock file tells where the instance listens, so it is readable and writable for its owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}
