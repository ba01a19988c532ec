#include "context/application_context.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "context/default_window_icon.hpp"
#include "framework/builder.hpp"
#include "framework/image.hpp"
#include "framework/headless/headless_runner.hpp"

namespace app_lib::context {
namespace {

using framework::Json;
using framework::headless::HeadlessBackend;
using framework::headless::HeadlessRunner;

framework::AppConfig context() { return build_application_context(embedded_web_assets()); }

TEST(ApplicationContext, IdentityAndPackageInformation) {
    const framework::AppConfig config = context();
    EXPECT_EQ(config.product_name, "ZARN Voice");
    EXPECT_EQ(config.version, "1.3.3");
    EXPECT_EQ(config.identifier, "com.zarn.voice");
    EXPECT_FALSE(config.dev_url.has_value());
    EXPECT_EQ(config.package.name, "ZARN Voice");
    EXPECT_EQ(config.package.package_name, "zarn-voice");
    EXPECT_EQ(config.package.version.major, 1u);
    EXPECT_EQ(config.package.version.minor, 3u);
    EXPECT_EQ(config.package.version.patch, 3u);
    EXPECT_TRUE(config.package.version.pre_release.empty());
    EXPECT_TRUE(config.package.version.build.empty());
    EXPECT_EQ(config.package.authors.size(), 1u);
    // The dash is U+2014 (three bytes of UTF-8), not a hyphen.
    EXPECT_EQ(config.package.description, "ZARN Voice \xE2\x80\x94 Cross-platform voice-to-text");
    EXPECT_EQ(config.package.description.size(), 43u);
}

TEST(ApplicationContext, DeclaresOnlyTheMainWindow) {
    const framework::AppConfig config = context();
    ASSERT_EQ(config.windows.size(), 1u);
    const framework::WindowConfig& main = config.windows.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "ZARN Voice");
    EXPECT_EQ(main.width, 950.0);
    EXPECT_EQ(main.height, 700.0);
    // The smallest window every page's narrow layout holds in.
    EXPECT_EQ(main.min_width, 480.0);
    EXPECT_EQ(main.min_height, 480.0);
    EXPECT_EQ(main.background_color.r, 255);
    EXPECT_EQ(main.background_color.g, 255);
    EXPECT_EQ(main.background_color.b, 255);
    EXPECT_EQ(main.background_color.a, 255);
    EXPECT_FALSE(main.background_throttling);
    // Everything else keeps the framework's defaults.
    const framework::WindowConfig defaults;
    EXPECT_EQ(main.decorations, defaults.decorations);
    EXPECT_EQ(main.transparent, defaults.transparent);
    EXPECT_EQ(main.always_on_top, defaults.always_on_top);
    EXPECT_EQ(main.resizable, defaults.resizable);
    EXPECT_EQ(main.visible, defaults.visible);
    EXPECT_EQ(main.focus, defaults.focus);
    EXPECT_EQ(main.skip_taskbar, defaults.skip_taskbar);
}

TEST(ApplicationContext, UpdateFeedComesFromTheConfigurationFile) {
    std::ifstream file(ZARN_UPDATER_CONFIG_FILE);
    ASSERT_TRUE(file) << ZARN_UPDATER_CONFIG_FILE;
    const Json expected = Json::parse(file);
    const framework::AppConfig config = context();
    EXPECT_EQ(config.updater.endpoints, expected.at("endpoints").get<std::vector<std::string>>());
    EXPECT_EQ(config.updater.pubkey, expected.at("pubkey").get<std::string>());

    for (const std::string& endpoint : config.updater.endpoints) {
        EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
        EXPECT_TRUE(endpoint.ends_with("/api/v1/updates/check/{{target}}/{{arch}}/{{current_version}}")) << endpoint;
    }
    // A minisign public-key file: a comment line, then "Ed", an 8-byte key id and the 32-byte key.
    ASSERT_EQ(sodium_init() < 0, false);
    std::string key_file(config.updater.pubkey.size(), '\0');
    size_t key_file_size = 0;
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(key_file.data()), key_file.size(),
                                config.updater.pubkey.data(), config.updater.pubkey.size(), nullptr, &key_file_size,
                                nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    key_file.resize(key_file_size);
    ASSERT_TRUE(key_file.starts_with("untrusted comment: ")) << key_file;
    const std::string key_line = key_file.substr(key_file.find('\n') + 1);
    unsigned char key[64];
    size_t key_size = 0;
    ASSERT_EQ(sodium_base642bin(key, sizeof key, key_line.data(), key_line.size(), "\n", &key_size, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    EXPECT_EQ(key_size, 42u);
    EXPECT_EQ(key[0], 'E');
    EXPECT_EQ(key[1], 'd');
}

TEST(ApplicationContext, DefaultWindowIconIsTheMarkAt32Pixels) {
    const framework::Image icon = context().default_window_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    EXPECT_EQ(icon.rgba, product_mark(32).rgba);
}

// Every icon file is the same picture: the mark on a rounded square at each size of the list,
// and the PNG form keeps every pixel.
TEST(ApplicationContext, ProductMarkIsTheSamePictureAtEveryIconSize) {
    for (uint32_t size : {32u, 128u, 256u}) {
        SCOPED_TRACE(size);
        const framework::Image icon = product_mark(size);
        ASSERT_EQ(icon.rgba.size(), size_t{size} * size * 4);
        // Positions on the 32-unit layout, scaled to the size.
        auto pixel = [&](uint32_t x, uint32_t y) { return &icon.rgba[((y * size / 32) * size + x * size / 32) * 4]; };
        for (auto [x, y] : {std::pair{0u, 0u}, {31u, 0u}, {0u, 31u}, {31u, 31u}}) {
            EXPECT_EQ(pixel(x, y)[3], 0) << "corner " << x << "," << y << " is transparent";
        }
        EXPECT_EQ(pixel(2, 16)[3], 255);  // opaque black along the edges
        EXPECT_EQ(pixel(2, 16)[0], 0);
        EXPECT_EQ(pixel(16, 10)[0], 255);  // the white sign in the middle
        EXPECT_EQ(pixel(16, 10)[3], 255);

        auto png = framework::encode_png(icon);
        ASSERT_TRUE(png.ok());
        auto decoded = framework::decode_png(*png);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->width, size);
        EXPECT_EQ(decoded->rgba, icon.rgba);
    }
    EXPECT_FALSE(framework::encode_png(framework::Image{2, 2, {1, 2, 3}}).ok());
}

// The context as the framework uses it: every service call from a page is checked against
// the table the context carries.
struct RunningContext : ::testing::Test {
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    std::unique_ptr<HeadlessRunner> runner;

    void SetUp() override {
        framework::Builder builder{backend};
        builder.invoke_handler([](framework::Invocation& call) {
            if (call.command != "set_tray_status") return false;
            call.responder.resolve(nullptr);
            return true;
        });
        auto built = builder.build(context());
        ASSERT_TRUE(built.ok());
        runner = std::make_unique<HeadlessRunner>(backend, std::move(**built));
    }
};

TEST_F(RunningContext, ServiceCallsAreCheckedPerWindow) {
    const auto overlay_resize = runner->invoke_and_wait("recording-overlay", "plugin:window|set_size", Json::object());
    EXPECT_FALSE(overlay_resize.ok);
    EXPECT_EQ(overlay_resize.value, "Command plugin:window|set_size not allowed by ACL");

    const auto restart = runner->invoke_and_wait("transcription-notification", "plugin:process|restart", Json::object());
    EXPECT_EQ(restart.value, "Command plugin:process|restart not allowed by ACL");

    // Past the check the call reaches the service, which this test does not register.
    const auto select = runner->invoke_and_wait("main", "plugin:sql|select", Json::object());
    EXPECT_EQ(select.value, "Command plugin:sql|select not found");
    const auto overlay_listen =
        runner->invoke_and_wait("recording-overlay", "plugin:event|listen", Json{{"event", "recording-overlay-level"}});
    EXPECT_TRUE(overlay_listen.ok) << overlay_listen.value.dump();
}

TEST_F(RunningContext, ApplicationCommandsPassFromEveryWindow) {
    for (const char* window : {"main", "recording-overlay", "escape-cancel-notification", "transcription-notification",
                               "permission-restart-notification"}) {
        const auto answer = runner->invoke_and_wait(window, "set_tray_status", Json{{"status", "idle"}});
        EXPECT_TRUE(answer.ok) << window << ": " << answer.value.dump();
    }
}

TEST_F(RunningContext, CreatesTheMainWindowFromTheConfiguration) {
    EXPECT_TRUE(runner->handle().get_window("main").has_value());
}

}  // namespace
}  // namespace app_lib::context
