// The feed's endpoints asked in order over real HTTP, and the answers that count as usable.
#include <gtest/gtest.h>

#include <string>

#include "framework/json.hpp"
#include "framework/services/updater/http_transfer.hpp"
#include "framework/services/updater/update_feed.hpp"
#include "local_http_server.hpp"

namespace {

using namespace std::chrono_literals;
using framework::updater::check_feed;
using framework::updater::compare_versions;
using framework::updater::FeedQuery;
using framework::updater::HttpAnswer;
using framework::updater::read_feed_answer;
using updates_test::LocalHttpServer;
using updates_test::ScriptedAnswer;

// The endpoint templates of query_for after their prefix, with target, arch and current version
// filled in. It must change together with them, or the server answers 404 for the scripted paths.
constexpr char kPath[] = "/api/v1/updates/check/linux/x86_64/1.3.3";

// Only passed on here; the install checks it.
constexpr char kSignature[] = "dW50cnVzdGVkIGNvbW1lbnQ6IHgKQUFBQQp0cnVzdGVkIGNvbW1lbnQ6IHkKQUFBQQo=";

// The text is put together without escaping, so a version or URL with quotes or control characters
// must arrive already escaped. The platform key joins the target and arch of the query with a
// hyphen.
std::string release(const std::string& version, const std::string& url = "https://example.invalid/zarn") {
    return R"({"version":")" + version + R"(","notes":"Faster","pub_date":"2026-12-01T12:00:00Z",)" +
           R"("platforms":{"linux-x86_64":{"url":")" + url + R"(","signature":")" + kSignature + R"("}}})";
}

// Both endpoints live on one server and differ by their first path segment, so its list of
// requests shows which was asked and in what order.
FeedQuery query_for(const LocalHttpServer& server) {
    return FeedQuery{
        .endpoints = {server.url("/first/api/v1/updates/check/{{target}}/{{arch}}/{{current_version}}"),
                      server.url("/second/api/v1/updates/check/{{target}}/{{arch}}/{{current_version}}")},
        .target = "linux",
        .arch = "x86_64",
        .current_version = "1.3.3",
        .timeout = 500ms,
    };
}

// check_feed calls its getter with a URL and a timeout only, so this wrapper supplies the third
// argument of http_get.
auto real_get = [](const std::string& url, std::chrono::milliseconds timeout) {
    return framework::updater::http_get(url, timeout, 1 << 20);
};

TEST(UpdateFeed, TheSecondEndpointIsAskedWhenTheFirstGivesNoUsableAnswer) {
    // The kinds of failure differ: a bad status, a body that does not parse, an answer after 2000
    // ms against a timeout of 500 ms, and valid JSON without an entry for linux-x86_64.
    const std::vector<std::pair<const char*, ScriptedAnswer>> failures = {
        {"server error", {.status = 500, .body = "oops"}},
        {"bad JSON", {.status = 200, .body = "{\"version\": "}},
        {"timeout", {.status = 200, .body = release("1.4.0"), .delay = 2000ms}},
        {"no build for this platform", {.status = 200, .body = R"({"version":"1.4.0","platforms":{}})"}},
    };
    for (const auto& [what, failure] : failures) {
        // A new server per case keeps the recorded requests of one failure out of the next. Its
        // destructor joins the connection threads, so the timeout case lasts until the scripted
        // delay is over.
        LocalHttpServer server;
        server.answer(std::string("/first") + kPath, failure);
        server.answer(std::string("/second") + kPath, {.status = 200, .body = release("1.4.0")});
        auto found = check_feed(query_for(server), real_get);
        ASSERT_TRUE(found) << what << ": " << found.error_text();
        // There are two levels: the outer result says whether the check worked, the inner optional
        // whether it found an update.
        ASSERT_TRUE(found->has_value()) << what;
        EXPECT_EQ((*found)->version, "1.4.0");
        EXPECT_EQ((*found)->notes, "Faster");
        EXPECT_EQ((*found)->signature, kSignature);
        // The server records a path before it starts the delay, so the request that timed out is
        // listed as well.
        EXPECT_EQ(server.requests(), (std::vector<std::string>{std::string("/first") + kPath,
                                                                std::string("/second") + kPath}))
            << what;
    }
}

TEST(UpdateFeed, AUsableFirstAnswerEndsTheCheck) {
    LocalHttpServer server;
    // Status 204 is a valid way to say there is no update. It ends the check, and the newer build
    // at the second endpoint is never asked for.
    server.answer(std::string("/first") + kPath, {.status = 204});
    server.answer(std::string("/second") + kPath, {.status = 200, .body = release("1.4.0")});
    auto found = check_feed(query_for(server), real_get);
    ASSERT_TRUE(found) << found.error_text();
    EXPECT_FALSE(found->has_value());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(UpdateFeed, WhenEveryEndpointFailsTheErrorNamesEachReason) {
    LocalHttpServer server;
    server.answer(std::string("/first") + kPath, {.status = 500});
    server.answer(std::string("/second") + kPath, {.status = 200, .body = "[]"});
    auto found = check_feed(query_for(server), real_get);
    ASSERT_FALSE(found);
    // Endpoints are numbered from 1 in the order of the query, and the reasons are joined with
    // semicolons.
    EXPECT_EQ(found.error_text(),
              "Update check failed: endpoint 1: HTTP status 500; endpoint 2: the answer is not a JSON object");
}

TEST(UpdateFeed, AnswersThatAreNotANewerBuildMeanNoUpdate) {
    // No endpoints are needed, because read_feed_answer is handed the answer directly and nothing
    // is fetched.
    FeedQuery query{.target = "linux", .arch = "x86_64", .current_version = "1.3.3"};
    // A pre-release ranks below its release, so 1.3.3-beta.1 is older than the installed 1.3.3. An
    // older or equal version is a successful reading with an empty result, not an error.
    for (const char* version : {"1.3.3", "1.3.2", "v1.0.0", "1.3.3-beta.1"}) {
        auto read = read_feed_answer(HttpAnswer{200, release(version)}, query);
        ASSERT_TRUE(read) << version << ": " << read.error_text();
        EXPECT_FALSE(read->has_value()) << version;
    }
    // Parts compare as numbers: 1.10.0 is newer than 1.3.3 because 10 exceeds 3, although it sorts
    // first as text.
    for (const char* version : {"1.3.4", "v2.0.0", "1.10.0"}) {
        auto read = read_feed_answer(HttpAnswer{200, release(version)}, query);
        ASSERT_TRUE(read && read->has_value()) << version;
    }
    // A version that cannot be parsed is an error, so it is not mistaken for "no update".
    EXPECT_FALSE(read_feed_answer(HttpAnswer{200, release("soon")}, query));
    EXPECT_EQ(compare_versions("1.4.0", "1.4.0-rc.1"), 1);
}

// Only a semantic version is one: a feed's "version" with a line break, markup or anything else
// outside letters, digits, dots and hyphens in its pre-release or build part is refused, so it
// can neither reach the log nor the update screen.
TEST(UpdateFeed, OnlySemanticVersionsAreAccepted) {
    FeedQuery query{.target = "linux", .arch = "x86_64", .current_version = "1.3.3"};
    for (const char* version : {"1.4.0-rc.1", "1.4.0+build.5", "1.4.0-rc-1+b.2.x-y", "v1.4.0", "1.4.0-0A-z"}) {
        auto read = read_feed_answer(HttpAnswer{200, release(version)}, query);
        ASSERT_TRUE(read && read->has_value()) << version << ": " << read.error_text();
        // The version is passed on as the feed wrote it, including a leading "v".
        EXPECT_EQ((*read)->version, version);
    }
    // Besides foreign characters, the list covers the shape: an empty pre-release or build part,
    // empty identifiers between dots as in "a..b", too few or too many numbers, and spaces at
    // either end.
    const std::string refused[] = {
        "1.4.0-beta\n[2026-01-01][00:00:00][app_lib::updater][INFO] Installed update 9.9.9",
        "1.4.0-<img src=x onerror=alert(1)>", "1.4.0-rc 1", "1.4.0-", "1.4.0+", "1.4.0-a..b", "1.4.0-.a", "1.4.0-a.",
        "1.4.0+b\r", "1.4.0-\u00e9", " 1.4.0", "1.4.0 ", "1.4", "1.4.0.1", "1.4.0-rc+", "1.4.0-rc_1", "+1.4.0", "",
    };
    for (const std::string& version : refused) {
        // dump puts quotes around the text and release adds its own, so the outer pair is cut off
        // below. An empty version dumps as two quotes, and the cut leaves an empty string.
        const std::string quoted = framework::Json(version).dump();  // escaped as the feed would send it
        auto read = read_feed_answer(HttpAnswer{200, release(quoted.substr(1, quoted.size() - 2))}, query);
        ASSERT_FALSE(read) << version;
        EXPECT_EQ(read.error_text(), "the answer has no valid \"version\"") << version;
        // The comparison must refuse the same texts by answering nullopt, so no caller gets an
        // order for something that is not a version.
        EXPECT_EQ(compare_versions(version, "1.0.0"), std::nullopt) << version;
    }
}

TEST(UpdateFeed, PlainHttpIsOnlyAllowedToALoopbackAddressLiteral) {
    using framework::updater::check_transfer_address;
    for (const char* allowed : {"https://updates.example.com/x", "http://127.0.0.1:8080/x", "http://127.255.0.9/x",
                                "http://[::1]:9/x", "http://[::ffff:127.0.0.1]/x"}) {
        EXPECT_TRUE(check_transfer_address(allowed)) << allowed;
    }
    // Names are not literals: they resolve to whatever a resolver or a hosts file says.
    for (const char* refused : {"http://127.evil.invalid/x", "http://127.0.0.1.evil.invalid/x", "http://localhost/x",
                                "http://128.0.0.1/x", "http://[::2]/x", "http://[::ffff:10.0.0.1]/x"}) {
        EXPECT_FALSE(check_transfer_address(refused)) << refused;
    }
    auto refused = check_transfer_address("http://updates.example.com/zarn");
    ASSERT_FALSE(refused);
    // The message names the host alone, without scheme or path.
    EXPECT_EQ(refused.error_text(), "Refusing to fetch the update over plain http from updates.example.com");
    // Schemes other than http and https are refused outright, even one that would read a local
    // file.
    EXPECT_FALSE(check_transfer_address("ftp://updates.example.com/zarn"));
    EXPECT_FALSE(check_transfer_address("file:///usr/bin/zarn"));
}

}  // namespace
