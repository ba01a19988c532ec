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
