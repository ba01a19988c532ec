#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "autostart.hpp"
#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "framework/services/autostart/autostart_service.hpp"

using namespace framework;
namespace fs = std::filesystem;

namespace {

class Autostart : public ::testing::Test {
protected:
    void SetUp() override {
        config_home_ = fs::temp_directory_path() / ("zarn-autostart-" + std::to_string(::getpid()));
        fs::remove_all(config_home_);
        fs::create_directories(config_home_);
        ::setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
        Builder builder(backend_);
        builder.plugin(std::make_unique<AutostartService>("ZARN Voice", "com.zarn.voice"));
        AppConfig config;
        auto built = builder.build(std::move(config));
        runner_ = std::make_unique<headless::HeadlessRunner>(backend_, std::move(**built));
    }
    void TearDown() override {
        runner_.reset();
        fs::remove_all(config_home_);
    }

    ApplicationHandle app() { return runner_->handle(); }
    fs::path entry() { return config_home_ / "autostart" / "com.zarn.voice.desktop"; }
    std::string entry_text() {
        std::ifstream in(entry());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path config_home_;
    std::shared_ptr<headless::HeadlessBackend> backend_ = std::make_shared<headless::HeadlessBackend>();
    std::unique_ptr<headless::HeadlessRunner> runner_;
};

}  // namespace

TEST_F(Autostart, EnableWritesAnEntryForTheRunningProgram) {
    EXPECT_FALSE(*app_lib::autostart::get_auto_start_enabled(app()));
    ASSERT_TRUE(app_lib::autostart::set_auto_start_enabled(app(), true).ok());
    EXPECT_TRUE(*app_lib::autostart::get_auto_start_enabled(app()));
    std::string text = entry_text();
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    EXPECT_NE(text.find("Name=ZARN Voice\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"" + exe + "\"\n"), std::string::npos) << text;
}

TEST_F(Autostart, EnableTwiceWritesOnce) {
    ASSERT_TRUE(app_lib::autostart::set_auto_start_enabled(app(), true).ok());
    // A mark the second call would erase if it wrote the entry again.
    { std::ofstream(entry(), std::ios::app) << "# kept\n"; }
    ASSERT_TRUE(app_lib::autostart::set_auto_start_enabled(app(), true).ok());
    EXPECT_NE(entry_text().find("# kept"), std::string::npos);
}

TEST_F(Autostart, UserDisabledEntryIsRestoredByEnable) {
    for (const char* switched_off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        fs::create_directories(entry().parent_path());
        { std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nExec=x\n" << switched_off << "\n"; }
        EXPECT_FALSE(*app_lib::autostart::get_auto_start_enabled(app())) << switched_off;
        // Disabling an entry the user switched off leaves it as it is.
        ASSERT_TRUE(app_lib::autostart::set_auto_start_enabled(app(), false).ok());
        EXPECT_TRUE(fs::exists(entry()));
        ASSERT_TRUE(app_lib::autostart::set_auto_start_enabled(app(), true).ok());
        EXPECT_TRUE(*app_lib::autostart::get_auto_start_enabled(app())) << switched_off;
        EXPECT_EQ(entry_text().find(switched_off), std::string::npos);
    }
}

TEST_F(Autostart, DisableRemovesTheEntry) {
    ASSERT_TRUE(app_lib::autostart::set_auto_start_enabled(app(), true).ok());
    ASSERT_TRUE(app_lib::autostart::set_auto_start_enabled(app(), false).ok());
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(*app_lib::autostart::get_auto_start_enabled(app()));
}

TEST_F(Autostart, UnreadableStateStillApplies) {
    if (::geteuid() == 0) {
        // root reads any file, so make the entry unreadable by making it a folder instead.
        fs::create_directories(entry());
    } else {
        fs::create_directories(entry().parent_path());
        { std::ofstream(entry()) << "[Desktop Entry]\n"; }
        fs::permissions(entry(), fs::perms::none);
    }
    EXPECT_FALSE(app_lib::autostart::get_auto_start_enabled(app()).ok());
    // Disabling must not answer success while the entry is still there.
    auto disabled = app_lib::autostart::set_auto_start_enabled(app(), false);
    ASSERT_TRUE(disabled.ok()) << disabled.error_text();
    EXPECT_FALSE(fs::exists(entry()));
    fs::remove_all(entry());
}

TEST(DesktopExecValue, QuotesByTheDesktopEntryRules) {
    EXPECT_EQ(desktop_exec_value("/opt/zarn voice/zarn-voice"), "\"/opt/zarn voice/zarn-voice\"");
    EXPECT_EQ(desktop_exec_value("/a\"b"), "\"/a\\\\\"b\"");
    EXPECT_EQ(desktop_exec_value("/a$b`c"), "\"/a\\\\$b\\\\`c\"");
    EXPECT_EQ(desktop_exec_value("/a\\b"), "\"/a\\\\\\\\b\"");
    EXPECT_EQ(desktop_exec_value("/100%"), "\"/100%%\"");
    EXPECT_EQ(desktop_exec_value("/a\nExec=evil"), "\"/a\\nExec=evil\"");
}

// What another user could have rewritten runs as the user at the next sign-in: such an entry is
// not taken for the user's choice, and enabling writes a new one that only the user can change.
TEST_F(Autostart, AnEntryOthersCouldChangeIsNotTakenAndEnablingReplacesIt) {
    struct Case {
        const char* name;
        fs::perms folder;
        fs::perms entry;
    };
    const Case cases[] = {
        {"entry writable by others", fs::perms::owner_all, fs::perms(0666)},
        {"entry writable by the group", fs::perms::owner_all, fs::perms(0620)},
        {"folder writable by others", fs::perms(0777), fs::perms(0600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(entry().parent_path());
        { std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nExec=someone-elses-program\n"; }
        fs::permissions(entry(), c.entry);
        fs::permissions(entry().parent_path(), c.folder);
        auto state = app_lib::autostart::get_auto_start_enabled(app());
        ASSERT_FALSE(state.ok());
        EXPECT_NE(state.error_text().find("can be changed by other users"), std::string::npos) << state.error_text();

        ASSERT_TRUE(app_lib::autostart::set_auto_start_enabled(app(), true).ok());
        EXPECT_TRUE(*app_lib::autostart::get_auto_start_enabled(app()));
        EXPECT_EQ(entry_text().find("someone-elses-program"), std::string::npos);
        EXPECT_EQ(fs::status(entry()).permissions(), fs::perms(0600));
        EXPECT_EQ(fs::status(entry().parent_path()).permissions() & fs::perms(022), fs::perms::none);
        fs::remove_all(entry().parent_path());
    }
}

// Under a umask that lets everyone write, the folders made for the entry and the entry itself
// are still the user's alone; a link planted where a fixed temporary name would be is not
// written through.
TEST_F(Autostart, TheEntryAndItsFoldersAreTheUsersWhateverTheUmask) {
    fs::remove_all(config_home_);  // the configuration folder too is made for the entry
    const fs::path victim = fs::temp_directory_path() / ("zarn-autostart-victim-" + std::to_string(::getpid()));
    { std::ofstream(victim) << "the user's own file\n"; }
    const mode_t old_umask = ::umask(0);
    auto enabled = app_lib::autostart::set_auto_start_enabled(app(), true);
    ASSERT_TRUE(enabled.ok()) << enabled.error_text();
    ASSERT_TRUE(app_lib::autostart::set_auto_start_enabled(app(), false).ok());
    fs::create_symlink(victim, fs::path(entry()) += ".tmp");
    enabled = app_lib::autostart::set_auto_start_enabled(app(), true);
    ::umask(old_umask);
    ASSERT_TRUE(enabled.ok()) << enabled.error_text();
    EXPECT_EQ(fs::status(config_home_).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(entry().parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::symlink_status(entry()).permissions(), fs::perms(0600));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry())));
    std::ifstream kept(victim);
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "the user's own file");
    fs::remove(victim);
}

// A link at the entry's name is never followed: whatever it points to (an entry switched on,
// or something else altogether) reads as no entry, and enabling puts our own file in its place,
// leaving the target as it was.
TEST_F(Autostart, ALinkAtTheEntrysNameReadsAsNotEnabledAndEnablingReplacesIt) {
    const fs::path target = config_home_ / "someone-elses.desktop";
    const std::string target_text = "[Desktop Entry]\nType=Application\nExec=someone-elses-program\nHidden=false\n";
    { std::ofstream(target) << target_text; }
    fs::permissions(target, fs::perms(0600));
    fs::create_directories(entry().parent_path());
    fs::permissions(entry().parent_path(), fs::perms::owner_all);
    fs::create_symlink(target, entry());

    auto state = app_lib::autostart::get_auto_start_enabled(app());
    ASSERT_TRUE(state.ok()) << state.error_text();
    EXPECT_FALSE(*state);

    ASSERT_TRUE(app_lib::autostart::set_auto_start_enabled(app(), true).ok());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry()))) << "the link is still in place";
    EXPECT_NE(entry_text().find("Exec="), std::string::npos);
    EXPECT_EQ(entry_text().find("someone-elses-program"), std::string::npos);
    EXPECT_TRUE(*app_lib::autostart::get_auto_start_enabled(app()));
    std::ifstream in(target);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), target_text);
}
