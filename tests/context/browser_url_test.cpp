#include <gtest/gtest.h>

#include "browser_url.hpp"
#include "platform/sim/sim_desktop.hpp"

using namespace app_lib::browser_url;

TEST(WebsiteDomain, NormalisesAddressBarTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://user:pa%40ss@WWW.Example.COM:8443/a/b?q=1#frag", "www.example.com"},
        {"example.org/path", "example.org"},
        {"  \u00A0https://docs.example.net/\u3000", "docs.example.net"},
        {"example.com.", "example.com"},
        {"...example.com..", "example.com"},
        {"192.168.1.20:8080/admin", "192.168.1.20"},
        {"localhost", ""},
        {"http://intranet:3000/x", ""},
        {"[::1]:8080", ""},
        {"https://[2001:db8::1]/", ""},
        {"how to bake bread.", ""},
        {"chrome://settings", ""},
        {"about:blank", ""},
        {"file:///home/user/notes.txt", ""},
        {"", ""},
        {" \t ", ""},
        {"ÉCOLE.Example.fr", "École.example.fr"},
        {"mailto:someone@Mail.Example.com", "mail.example.com"},
    };
    for (const auto& [address, domain] : cases) {
        EXPECT_EQ(normalize_website_domain(address), domain) << address;
    }
}

TEST(WebsiteDomain, KnowsBrowsersByTheirExecutableNamesInAnyCase) {
    for (const char* name : {"chrome.exe", "FIREFOX.EXE", "firefox", "firefox-esr", "chromium", "Chrome", "msedge",
                             "brave", "opera", "vivaldi-bin"}) {
        EXPECT_TRUE(is_known_browser_executable(name)) << name;
    }
    for (const char* name : {"", "python3.11", "chrome.exe.bak", "xterm", "firefox.sh"}) {
        EXPECT_FALSE(is_known_browser_executable(name)) << name;
    }
}

TEST(WebsiteDomain, ReadsTheAddressBarOfABrowserInFrontOnly) {
    auto windows = std::make_shared<platform::sim::SimWindowFocus>();
    auto reader = std::make_shared<platform::sim::SimAccessibilityReader>();
    app_lib::clipboard::DesktopAccess desktop{windows, nullptr, reader, nullptr};
    windows->set_current_process_id(1);
    windows->set_executable(10, "/usr/lib/firefox-esr/FIREFOX-ESR");
    windows->set_executable(20, "/usr/bin/gedit");
    reader->set_entry_text(10, "https://News.Example.com/today");
    reader->set_entry_text(20, "https://elsewhere.example.com/");

    windows->set_foreground(platform::FocusedWindow{1, 10});
    EXPECT_EQ(read_browser_website_domain(desktop), "news.example.com");
    windows->set_foreground(platform::FocusedWindow{2, 20});
    EXPECT_EQ(read_browser_website_domain(desktop), "");
    windows->set_foreground(std::nullopt);
    EXPECT_EQ(read_browser_website_domain(desktop), "");
    windows->set_executable(30, "/opt/google/chrome/chrome");
    windows->set_foreground(platform::FocusedWindow{3, 30});  // no address bar found
    EXPECT_EQ(read_browser_website_domain(desktop), "");
}
