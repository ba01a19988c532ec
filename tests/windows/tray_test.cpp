/*
 * Checks the tray's pictures, its setup, its status changes and its menu. The picture test decodes
 * the embedded PNGs and compares pixels; the others run on a fake backend and read back the icon,
 * tooltip and recorded operations. setup_tray must come before set_tray_status, and both set the
 * icon first and the tooltip second. Menu choices are injected by item id and reach callbacks held
 * in a TrayActions object, which a test registers while the application is being built.
 */
#include <atomic>

#include "framework/image.hpp"
#include "tray.hpp"
#include "tray_icons/tray_icon_images.hpp"
#include "windows_fixture.hpp"

using namespace app_lib::tray;
using app_lib::TrayStatus;
using framework::Json;

namespace {

// Uses EXPECT because the ASSERT macros can't be used in a function that returns a value. On a
// decoding error it answers an empty image instead of dereferencing the failed result, so the
// callers' comparisons fail in the normal way.
framework::Image decoded(std::span<const uint8_t> png) {
    auto image = framework::decode_png(png);
    EXPECT_TRUE(image.ok());
    return image.ok() ? *image : framework::Image{};
}

class Tray : public windows_test::WindowsFixture {};

TEST(TrayImages, TwoMarksOfTheSameOutlineInTheirColours) {
    auto idle = decoded(idle_tray_icon_png());
    auto busy = decoded(busy_tray_icon_png());
    ASSERT_EQ(idle.width, 44u);
    ASSERT_EQ(idle.height, 44u);
    ASSERT_EQ(busy.width, 44u);
    ASSERT_EQ(busy.height, 44u);
    size_t opaque = 0, transparent = 0;
    // Four bytes per pixel with alpha last, so a 44x44 image has 1936 pixels in 7744 bytes. Alpha
    // must match at every pixel, while colour is checked on fully opaque ones alone, which leaves
    // out the soft edge.
    for (size_t i = 0; i < idle.rgba.size(); i += 4) {
        EXPECT_EQ(idle.rgba[i + 3], busy.rgba[i + 3]) << "same outline at pixel " << i / 4;
        if (idle.rgba[i + 3] == 0) ++transparent;
        if (idle.rgba[i + 3] < 255) continue;
        ++opaque;
        EXPECT_EQ(idle.rgba[i] | idle.rgba[i + 1] | idle.rgba[i + 2], 0) << "idle is black";
        EXPECT_GT(busy.rgba[i], 200) << "busy is orange-red";
        EXPECT_LT(busy.rgba[i + 1], 140);
        EXPECT_LT(busy.rgba[i + 2], 80);
    }
    // The lower bounds keep the loop from passing on a blank or completely filled picture, where
    // the colour checks or the outline would mean nothing.
    EXPECT_GT(opaque, 200u);
    EXPECT_GT(transparent, 800u);
    // 8-bit RGBA in the PNG header itself (colour type 6), as the tray host receives it.
    EXPECT_EQ(idle_tray_icon_png()[24], 8);
    // The colour type follows the bit depth at offset 24, which is the 8 byte signature, 4 of
    // chunk length, 4 of chunk type and 8 of width and height.
    EXPECT_EQ(idle_tray_icon_png()[25], 6);
}

TEST_F(Tray, SetupBuildsTheTrayOnceAndShowsIdle) {
    start();
    forget();  // the main window shares the label "main" in the record
    ASSERT_TRUE(setup_tray(app()).ok());
    auto tray = backend->tray("main");
    ASSERT_TRUE(tray);
    ASSERT_EQ(tray->menu.size(), 2u);
    EXPECT_EQ(tray->menu[0].id, "open-window");
    EXPECT_EQ(tray->menu[0].text, "Open ZARN Voice");
    EXPECT_EQ(tray->menu[1].id, "quit");
    EXPECT_EQ(tray->menu[1].text, "Quit");
    EXPECT_TRUE(tray->menu_on_left_click);
    EXPECT_EQ(tray->tooltip, "ZARN Voice is idle");
    EXPECT_EQ(tray->icon.rgba, decoded(idle_tray_icon_png()).rgba);
    EXPECT_EQ(ops("main"), (std::vector<std::string>{"create_tray", "tray_set_icon", "tray_set_tooltip"}));

    // Leaves the idle state first, so that the second setup has something to reset. It must reuse
    // the existing tray, with no second create_tray, and bring back the idle icon and tooltip.
    ASSERT_TRUE(set_tray_status(app(), TrayStatus::Recording).ok());
    forget();
    ASSERT_TRUE(setup_tray(app()).ok());
    EXPECT_EQ(ops("main"), (std::vector<std::string>{"tray_set_icon", "tray_set_tooltip"}));
    EXPECT_EQ(backend->tray_tooltip("main"), "ZARN Voice is idle");
    EXPECT_EQ(backend->tray_icon("main")->rgba, decoded(idle_tray_icon_png()).rgba);
}

// The tray is created before its status icon is set, so it outlives a setup that reports failure
// at that step.
TEST_F(Tray, StartsWithTheDefaultWindowIconBeforeTheStatusIcon) {
    start();
    // With the status icon refused, the tray keeps the picture it was created with.
    backend->fail("tray_set_icon", "refused");
    EXPECT_FALSE(setup_tray(app()).ok());
    ASSERT_TRUE(backend->tray("main"));
    EXPECT_EQ(backend->tray_icon("main")->rgba, kDefaultIcon.rgba);
}

TEST_F(Tray, EachStatusSetsItsPictureAndTooltip) {
    start();
    ASSERT_TRUE(setup_tray(app()).ok());
    const auto idle = decoded(idle_tray_icon_png()).rgba;
    const auto busy = decoded(busy_tray_icon_png()).rgba;
    struct Case {
        TrayStatus status;
        const char* tooltip;
        // A reference, to avoid copying the pixels into each row. The idle and busy vectors must
        // therefore outlive the table, as the locals above do.
        const std::vector<uint8_t>& picture;
    };
    const Case cases[] = {
        {TrayStatus::Recording, "ZARN Voice is recording", busy},
        {TrayStatus::Transcribing, "ZARN Voice is transcribing", busy},
        {TrayStatus::Transcribing, "ZARN Voice is transcribing", busy},  // sent again: set again
        {TrayStatus::Idle, "ZARN Voice is idle", idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tooltip);
        forget();
        ASSERT_TRUE(set_tray_status(app(), c.status).ok());
        EXPECT_EQ(ops("main"), (std::vector<std::string>{"tray_set_icon", "tray_set_tooltip"}));
        EXPECT_EQ(backend->tray_tooltip("main"), c.tooltip);
        EXPECT_EQ(backend->tray_icon("main")->rgba, c.picture);
    }
}

// A status needs an existing tray. The icon goes first and its failure ends the call, so the old
// tooltip stays; a tooltip failure is returned as well, but by then the new icon has been set.
TEST_F(Tray, StatusFailures) {
    start();
    auto early = set_tray_status(app(), TrayStatus::Idle);
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error_text(), "Tray icon is not initialized");

    ASSERT_TRUE(setup_tray(app()).ok());
    forget();
    backend->fail("tray_set_icon", "icon rejected");
    auto icon = set_tray_status(app(), TrayStatus::Recording);
    ASSERT_FALSE(icon.ok());
    EXPECT_EQ(icon.error_text(), "icon rejected");
    EXPECT_EQ(ops("main"), std::vector<std::string>{"tray_set_icon"});  // the tooltip is left as it was
    EXPECT_EQ(backend->tray_tooltip("main"), "ZARN Voice is idle");

    backend->fail("tray_set_tooltip", "tooltip rejected");
    auto tooltip = set_tray_status(app(), TrayStatus::Recording);
    ASSERT_FALSE(tooltip.ok());
    EXPECT_EQ(tooltip.error_text(), "tooltip rejected");
}

// A failed creation registers nothing under "main", so the next setup starts from the beginning.
// It then gets as far as the tooltip, whose error is returned too.
TEST_F(Tray, SetupFailures) {
    start();
    backend->fail("create_tray", "no tray host");
    auto built = setup_tray(app());
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error_text(), "no tray host");
    EXPECT_FALSE(app().tray_by_id("main"));

    backend->fail("tray_set_tooltip", "tooltip rejected");
    auto status = setup_tray(app());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error_text(), "tooltip rejected");
}

TEST_F(Tray, QuitCancelsARunningRecordingThenExitsWithZero) {
    std::atomic<bool> cancelled_before_exit{false};
    start([&](framework::Builder& builder) {
        // The callback stores true only if no exit has been requested when it runs, so the flag
        // proves the order and not merely that the callback was called. The other action stays
        // empty because quitting does not use it.
        builder.manage(std::make_shared<TrayActions>(TrayActions{
            {},
            [&](const framework::ApplicationHandle&) { cancelled_before_exit = !backend->exit_requested().has_value(); },
        }));
    });
    ASSERT_TRUE(setup_tray(app()).ok());
    backend->choose_tray_item("main", "quit");
    auto code = runner->wait();
    ASSERT_TRUE(code.ok());
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(cancelled_before_exit);
}

TEST_F(Tray, OpenWindowShowsTheMainWindowAndOtherItemsDoNothing) {
    std::atomic<int> shown{0};
    start([&](framework::Builder& builder) {
        builder.manage(std::make_shared<TrayActions>(TrayActions{
            [&](const framework::ApplicationHandle&) { ++shown; },
            {},
        }));
    });
    ASSERT_TRUE(setup_tray(app()).ok());
    backend->choose_tray_item("main", "open-window");
    // Choices are matched by exact id. "Quit" is the visible text of the item whose id is "quit",
    // so like the unknown "settings" it must neither exit nor show the window.
    backend->choose_tray_item("main", "Quit");
    backend->choose_tray_item("main", "settings");
    runner->drain();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(backend->exit_requested());
}

// No TrayActions are registered here, so there is nothing to call for cancelling. Quit must cope
// with that and still end the run with code 0.
TEST_F(Tray, QuitWithoutActionsStillExits) {
    start();
    ASSERT_TRUE(setup_tray(app()).ok());
    backend->choose_tray_item("main", "quit");
    EXPECT_EQ(runner->wait().value(), 0);
}

}  // namespace
