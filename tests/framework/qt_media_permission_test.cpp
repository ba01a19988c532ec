#include <gtest/gtest.h>

#include "framework/qt/media_permission.hpp"

using namespace framework::qt;

TEST(MediaPermission, OnlyTheApplicationsOwnOriginsMayRecord) {
    const std::optional<std::string> none;
    const std::optional<std::string> dev = std::string("http://localhost:1420");
    struct Case {
        const char* origin;
        QWebEnginePage::Feature feature;
        bool without_dev;
        bool with_dev;
    };
    // The port counts as part of the origin: a page at port 1420 goes from refused to granted once
    // the dev server is given, while port 1421 stays refused both times.
    const Case cases[] = {
        {"zarn://localhost", QWebEnginePage::MediaAudioCapture, true, true},
        {"zarn://localhost/", QWebEnginePage::MediaAudioCapture, true, true},
        {"http://localhost:1420", QWebEnginePage::MediaAudioCapture, false, true},
        {"http://localhost:1421", QWebEnginePage::MediaAudioCapture, false, false},
        {"zarn://evil", QWebEnginePage::MediaAudioCapture, false, false},
        {"https://example.com", QWebEnginePage::MediaAudioCapture, false, false},
        {"file:///", QWebEnginePage::MediaAudioCapture, false, false},
        {"", QWebEnginePage::MediaAudioCapture, false, false},
        // The meter needs sound only: no camera, screen or other device even for our pages.
        {"zarn://localhost", QWebEnginePage::MediaVideoCapture, false, false},
        {"zarn://localhost", QWebEnginePage::MediaAudioVideoCapture, false, false},
        {"zarn://localhost", QWebEnginePage::DesktopAudioVideoCapture, false, false},
        {"zarn://localhost", QWebEnginePage::Geolocation, false, false},
        {"zarn://localhost", QWebEnginePage::Notifications, false, false},
    };
    for (const Case& c : cases) {
        const QUrl origin(QString::fromUtf8(c.origin));
        EXPECT_EQ(grants_feature(origin, c.feature, none), c.without_dev) << c.origin << " feature " << c.feature;
        EXPECT_EQ(grants_feature(origin, c.feature, dev), c.with_dev) << c.origin << " feature " << c.feature << " with a dev server";
    }
}
