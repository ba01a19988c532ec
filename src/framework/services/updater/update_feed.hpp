#pragma once
// The update feed: the endpoint templates filled in and asked in order, and the answer read.
//
// A feed answers 204 when there is no update, or 200 with
//   {"version": "1.4.0", "notes": "...", "pub_date": "2026-12-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of the .minisig file>"}}}
// Any other answer (another status, unreadable JSON, no entry for this platform, a timeout)
// is not usable, and the next endpoint is asked.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/result.hpp"
#include "http_transfer.hpp"

namespace framework::updater {

struct UpdateRelease {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;  // Base64 of the .minisig file, as the feed sent it (checked at install)
};

struct FeedQuery {
    std::vector<std::string> endpoints;
    std::string target;  // "linux"
    std::string arch;    // "x86_64"
    std::string current_version;
    std::chrono::milliseconds timeout{30000};
};

using HttpGet = std::function<Result<HttpAnswer>(const std::string& url, std::chrono::milliseconds timeout)>;

std::string fill_endpoint(const std::string& endpoint_template, const FeedQuery& query);

// One endpoint's answer: an update, none (204, or a version not newer than the running one),
// or why it is not usable.
Result<std::optional<UpdateRelease>> read_feed_answer(const HttpAnswer& answer, const FeedQuery& query);

// Asks each endpoint in order until one gives a usable answer.
Result<std::optional<UpdateRelease>> check_feed(const FeedQuery& query, const HttpGet& get);

// -1, 0 or 1 for two "[v]major.minor.patch[-pre][+build]" versions, whose pre-release and build
// parts are dot-separated identifiers of ASCII letters, digits and hyphens; nullopt when either
// is not one. A feed's version that is none is refused.
std::optional<int> compare_versions(const std::string& left, const std::string& right);

}  // namespace framework::updater
