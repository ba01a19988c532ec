#include "context/web_asset_set.hpp"

#include "context/default_window_icon.hpp"
#include "framework/image.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace app_lib::context {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> compress(const std::string& plain) {
    size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    std::vector<unsigned char> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const uint8_t*>(plain.data()), &size, out.data()));
    out.resize(size);
    return out;
}

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sha256_source_expression(const std::vector<uint8_t>& data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, data.data(), data.size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return std::string("'sha256-") + base64 + "'";
}

// A small table like the one the build tool writes, sorted by path.
struct FixtureTable : ::testing::Test {
    const std::string page = "<!doctype html><div id=\"root\"></div>";
    const std::string script = "console.log('\xE4\xB8\xAD');";
    std::vector<unsigned char> page_stream = compress(page);
    std::vector<unsigned char> script_stream = compress(script);
    std::vector<unsigned char> empty_stream = compress("");
    std::vector<unsigned char> broken_stream = std::vector<unsigned char>(page_stream.begin(), page_stream.end() - 3);
    std::vector<EmbeddedAsset> entries{
        {"/assets/app.js", script_stream, script.size()},
        {"/assets/broken.css", broken_stream, page.size()},
        {"/assets/empty.txt", empty_stream, 0},
        {"/assets/short.txt", page_stream, page.size() + 5},
        {"/index.html", page_stream, page.size()},
    };
    WebAssetSet set{entries, "'sha256-x'"};
};

TEST_F(FixtureTable, GivesThePlainBytesOfAnExactPath) {
    EXPECT_EQ(set.get("/index.html"), bytes(page));
    EXPECT_EQ(set.get("/assets/app.js"), bytes(script));
    EXPECT_EQ(set.get("/assets/empty.txt"), std::vector<uint8_t>{});
}

TEST_F(FixtureTable, AnswersNothingForAnyOtherKey) {
    // Resolving request paths (trailing slashes, ".html", the page fallback) is the protocol
    // handler's job: the set matches exactly.
    for (const char* key : {"", "/", "index.html", "/index", "/INDEX.HTML", "/index.html/", "/index.html?x",
                            "/assets/app.j", "/assets/app.js.map", "/assets"}) {
        EXPECT_FALSE(set.get(key).has_value()) << key;
    }
}

TEST_F(FixtureTable, DecompressesAnewOnEveryRead) {
    auto first = set.get("/index.html");
    ASSERT_TRUE(first.has_value());
    (*first)[0] = 'X';
    EXPECT_EQ(set.get("/index.html"), bytes(page));
}

TEST_F(FixtureTable, RefusesAStreamThatDoesNotDecodeToItsRecordedSize) {
    EXPECT_FALSE(set.get("/assets/broken.css").has_value());
    EXPECT_FALSE(set.get("/assets/short.txt").has_value());
}

TEST_F(FixtureTable, ListsItsPathsAndKeepsTheScriptHash) {
    EXPECT_EQ(set.paths(), (std::vector<std::string>{"/assets/app.js", "/assets/broken.css", "/assets/empty.txt",
                                                     "/assets/short.txt", "/index.html"}));
    EXPECT_EQ(set.global_script_hash(), "'sha256-x'");
}

// The table compiled into the program holds every file of the built web UI and of the pictures
// drawn for it, byte for byte.
TEST(EmbeddedWebAssets, RoundTripsEveryFileOfTheBuiltUi) {
    const fs::path dist = ZARN_UI_DIST_DIR;
    ASSERT_TRUE(fs::exists(dist / "index.html")) << dist;
    const WebAssetSet set = embedded_web_assets();

    std::vector<std::string> files;
    for (const fs::path& folder : {dist, fs::path(ZARN_UI_DRAWN_DIR)}) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string key = "/" + entry.path().lexically_relative(folder).generic_string();
            files.push_back(key);
            const auto served = set.get(key);
            ASSERT_TRUE(served.has_value()) << key;
            EXPECT_EQ(*served, read_file(entry.path())) << key;
        }
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(set.paths(), files);
}

// The sidebar's logo is the product mark itself, drawn by the icon code.
TEST(EmbeddedWebAssets, ServesTheProductMarkAsTheLogo) {
    const auto png = embedded_web_assets().get("/assets/zarn-voice-mark.png");
    ASSERT_TRUE(png.has_value());
    const auto logo = framework::decode_png(*png);
    ASSERT_TRUE(logo.ok());
    const framework::Image mark = product_mark(52);
    EXPECT_EQ(logo->width, 52u);
    EXPECT_EQ(logo->height, 52u);
    EXPECT_EQ(logo->rgba, mark.rgba);
}

TEST(EmbeddedWebAssets, ScriptHashIsTheDigestOfThePagesModule) {
    ASSERT_EQ(sodium_init() < 0, false);
    const WebAssetSet set = embedded_web_assets();
    const auto page = set.get("/index.html");
    ASSERT_TRUE(page.has_value());
    const std::string html(page->begin(), page->end());
    std::smatch module;
    ASSERT_TRUE(std::regex_search(html, module, std::regex(R"re(<script type="module"[^>]* src="([^"]+)")re"))) << html;
    const auto script = set.get(module[1].str());
    ASSERT_TRUE(script.has_value()) << module[1].str();

    EXPECT_EQ(set.global_script_hash(), sha256_source_expression(*script));
    EXPECT_EQ(set.global_script_hash().size(), 53u);
}

}  // namespace
}  // namespace app_lib::context
