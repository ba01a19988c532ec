/*
 * Checks how a request URL turns into an asset: the path is cut out of the URL and decoded, looked
 * up with fallbacks, and given a media type. An in-memory source supplies the assets, so the
 * results depend only on the entries listed here. The lookup tests go through serve_asset as a
 * whole, while path cutting, percent decoding and media types are also tested through their own
 * functions.
 */
#include <gtest/gtest.h>

#include <map>

#include "framework/asset_protocol.hpp"

using namespace framework;

namespace {

// Matches keys exactly, leading slash included, and returns nothing for an unknown one. Any
// fallback seen in the tests is therefore the work of serve_asset.
class MapAssets : public AssetSource {
public:
    explicit MapAssets(std::map<std::string, std::string> entries) : entries_(std::move(entries)) {}
    std::optional<std::vector<uint8_t>> get(const std::string& key) const override {
        auto it = entries_.find(key);
        if (it == entries_.end()) return std::nullopt;
        return std::vector<uint8_t>(it->second.begin(), it->second.end());
    }

private:
    std::map<std::string, std::string> entries_;
};

// Each body is different, so a result shows which entry was served. /docs and /guide have no entry
// of their own and reach /docs.html and /guide/index.html by fallback. The last key holds the
// bytes of U+FFFD, which is what a request with %FF decodes to.
const MapAssets kSite({
    {"/index.html", "<page>"},
    {"/assets/app.js", "js"},
    {"/assets/style.css", "css"},
    {"/docs.html", "docs"},
    {"/guide/index.html", "guide"},
    {"/caf\xC3\xA9.png", "png"},
    {"/weird\xEF\xBF\xBD.txt", "replaced"},
});

// Joins key, media type and body into one string, so that a single comparison checks all three; a
// failure starts with "error: " and cannot pass for a key.
std::string served(std::string_view url) {
    auto response = serve_asset(kSite, url);
    if (!response) return "error: " + response.error_text();
    return response->key + " " + response->mime_type + " " + std::string(response->body.begin(), response->body.end());
}

}  // namespace

TEST(AssetProtocol, ResolvesRequestsInLookupOrder) {
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"zarn://localhost/", "/index.html text/html <page>"},
        {"zarn://localhost", "/index.html text/html <page>"},
        {"zarn://localhost/index.html", "/index.html text/html <page>"},
        // The small windows load the page with their label as the fragment.
        {"zarn://localhost/index.html#recording-overlay", "/index.html text/html <page>"},
        {"zarn://localhost/assets/app.js?v=3#x", "/assets/app.js text/javascript js"},
        {"zarn://localhost/assets/style.css/", "/assets/style.css text/css css"},
        {"zarn://localhost/docs", "/docs.html text/html docs"},
        {"zarn://localhost/guide", "/guide/index.html text/html guide"},
        {"zarn://localhost/guide/", "/guide/index.html text/html guide"},
        // Unknown paths give the page; its router decides what to show.
        {"zarn://localhost/settings/account", "/index.html text/html <page>"},
        {"zarn://localhost/assets/missing.js", "/index.html text/html <page>"},
        // Percent escapes are decoded before the lookup.
        {"zarn://localhost/%61ssets/%61pp.js", "/assets/app.js text/javascript js"},
        {"zarn://localhost/caf%C3%A9.png", "/caf\xC3\xA9.png image/png png"},
        {"zarn://localhost/weird%FF.txt", "/weird\xEF\xBF\xBD.txt text/plain replaced"},
        {"/assets/app.js", "/assets/app.js text/javascript js"},
    };
    // The URL is printed with a mismatch to identify the row, and the remaining rows still run.
    for (const Case& c : cases) EXPECT_EQ(served(c.url), c.expected) << c.url;
}

// Without /index.html the last fallback fails too. The error names the path that was asked for,
// without its leading slash and query, and the bare root is reported as index.html. An asset that
// does exist is still served.
TEST(AssetProtocol, MissingPageIsAnErrorNamingThePath) {
    MapAssets empty(std::map<std::string, std::string>{{"/assets/app.js", "js"}});
    auto root = serve_asset(empty, "zarn://localhost/");
    ASSERT_FALSE(root.ok());
    EXPECT_EQ(root.error_text(), "asset not found: index.html");
    auto other = serve_asset(empty, "zarn://localhost/some/page?x=1");
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error_text(), "asset not found: some/page");
    EXPECT_TRUE(serve_asset(empty, "zarn://localhost/assets/app.js").ok());
}

TEST(AssetProtocol, PathIsCutDecodedAndTrimmed) {
    EXPECT_EQ(asset_path_from_url("zarn://localhost/a/b/?q#f"), "/a/b");
    // The cut is at whichever of ? and # comes first; here the question mark belongs to the
    // fragment.
    EXPECT_EQ(asset_path_from_url("zarn://localhost/a#b?c"), "/a");
    // Only one trailing slash goes, and it goes before decoding.
    EXPECT_EQ(asset_path_from_url("zarn://localhost/a//"), "/a/");
    // The escaped slash is still %2F when the trailing slash is trimmed, so it survives as a
    // decoded one.
    EXPECT_EQ(asset_path_from_url("zarn://localhost/a%2F"), "/a/");
    // Scheme, host and port are all dropped, so a URL of another origin gives its path in the same
    // way.
    EXPECT_EQ(asset_path_from_url("http://localhost:1420/x"), "/x");
}

TEST(AssetProtocol, PercentDecodingRepairsInvalidUtf8) {
    struct Case {
        const char* in;
        const char* out;
    };
    // EF BF BD is U+FFFD, the replacement character. Incomplete or non-hex escapes stay as
    // written. In the last row, F4 90 80 80 would be U+110000, one past the highest code point, so
    // each of its four bytes is replaced separately.
    const Case cases[] = {
        {"plain", "plain"},
        {"%20%41", " A"},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
        {"%E2%82%AC", "\xE2\x82\xAC"},
        {"%FF", "\xEF\xBF\xBD"},
        // A truncated sequence is one replacement; the next valid byte survives.
        {"%E2%82A", "\xEF\xBF\xBD" "A"},
        // Overlong forms and surrogates are invalid.
        {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        {"%F4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(percent_decode_lossy(c.in), c.out) << c.in;
}

TEST(AssetProtocol, MediaTypesComeFromTheExtension) {
    EXPECT_EQ(asset_mime_type("/index.html"), "text/html");
    EXPECT_EQ(asset_mime_type("/assets/index-2Mj79eqe.js"), "text/javascript");
    EXPECT_EQ(asset_mime_type("/assets/index-Mjh7YYIX.css"), "text/css");
    EXPECT_EQ(asset_mime_type("/assets/zarn-voice-logo-DVvEOu0z.png"), "image/png");
    // The extension is compared without regard to case.
    EXPECT_EQ(asset_mime_type("/LOGO.PNG"), "image/png");
    EXPECT_EQ(asset_mime_type("/font.woff2"), "font/woff2");
    // The dot in the directory name does not count as an extension, so the general binary type is
    // given.
    EXPECT_EQ(asset_mime_type("/dir.d/noext"), "application/octet-stream");
}
