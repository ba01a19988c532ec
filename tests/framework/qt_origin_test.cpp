/*
 * Covers the two halves of page addressing: app_page_url builds the address a page loads from, and
 * is_app_origin decides whether an address belongs to the application. Both take an optional dev
 * server, which replaces the app scheme when building but is accepted in addition to it when
 * checking.
 */
#include <gtest/gtest.h>

#include "framework/qt/app_scheme.hpp"

using namespace framework::qt;

TEST(AppOrigin, PagesLoadFromTheAppSchemeOrTheDevServer) {
    EXPECT_EQ(app_page_url("index.html", std::nullopt).toString().toStdString(), "zarn://localhost/index.html");
    EXPECT_EQ(app_page_url("index.html#recording-overlay", std::nullopt).toString().toStdString(),
              "zarn://localhost/index.html#recording-overlay");
    // The slash ending the server address and the one starting the page name must join as one, not
    // as "//index.html".
    EXPECT_EQ(app_page_url("/index.html", std::string("http://localhost:1420/")).toString().toStdString(),
              "http://localhost:1420/index.html");
}

TEST(AppOrigin, OnlyTheApplicationsOwnOriginsAreAccepted) {
    const std::optional<std::string> none;
    const std::optional<std::string> dev = std::string("http://localhost:1420");
    struct Case {
        const char* url;
        bool without_dev;
        bool with_dev;
    };
    const Case cases[] = {
        {"zarn://localhost/index.html", true, true},
        {"zarn://localhost/index.html#transcription-notification", true, true},
        {"zarn://localhost:8080/index.html", false, false},
        {"zarn://evil/index.html", false, false},
        {"http://localhost:1420/index.html", false, true},
        {"http://localhost:1421/index.html", false, false},
        {"https://localhost:1420/index.html", false, false},
        {"http://127.0.0.1:1420/index.html", false, false},
        {"https://example.com/", false, false},
        {"file:///etc/passwd", false, false},
        {"about:blank", false, false},
        {"not a url", false, false},
    };
    for (const Case& c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(is_app_origin(url, none), c.without_dev) << c.url;
        EXPECT_EQ(is_app_origin(url, dev), c.with_dev) << c.url << " with a dev server";
    }
}
