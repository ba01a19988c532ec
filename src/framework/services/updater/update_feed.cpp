/*
 * Asks the configured endpoints in turn for a release newer than the running version. check_feed
 * fills in each address, has it allowed by check_transfer_address, fetches it through the caller's
 * `get` and passes the answer to read_feed_answer. That validates the JSON and compares versions;
 * an error leads to the next endpoint, while a release or a plain "no update" ends the search. The
 * signature is only carried along here, not checked.
 */
#include "update_feed.hpp"

#include <array>
#include <charconv>

#include <fmt/format.h>

#include "framework/json.hpp"

namespace framework::updater {
namespace {

// The build part is checked but not kept, so "1.4.0+a" and "1.4.0+b" compare as equal.
struct ParsedVersion {
    std::array<unsigned long, 3> numbers{};
    std::string pre_release;
};

// Dot-separated identifiers of ASCII letters, digits and hyphens, none empty: what a version
// may carry after its "-" or "+". Nothing else (no blank, line break or markup) gets through.
bool is_identifier_list(std::string_view text) {
    // Starts as true so that empty text and a leading dot fail; "rc..1" fails at its second dot
    // and "rc." at the final return.
    bool identifier_empty = true;
    for (char c : text) {
        if (c == '.') {
            if (identifier_empty) return false;
            identifier_empty = true;
        } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-') {
            identifier_empty = false;
        } else {
            return false;
        }
    }
    return !identifier_empty;
}

// "major.minor.patch", then "-" and the pre-release identifiers, then "+" and the build's; a
// leading "v" is allowed. Anything else is no version.
std::optional<ParsedVersion> parse_version(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    // The "+" part is cut off first because it may hold hyphens: split at "-" first,
    // "1.4.0+build-7" would seem to have the pre-release "7".
    if (size_t plus = text.find('+'); plus != std::string_view::npos) {
        if (!is_identifier_list(text.substr(plus + 1))) return std::nullopt;
        text = text.substr(0, plus);
    }
    ParsedVersion parsed;
    if (size_t dash = text.find('-'); dash != std::string_view::npos) {
        if (!is_identifier_list(text.substr(dash + 1))) return std::nullopt;
        parsed.pre_release = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
    }
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (size_t index = 0; index < 3; ++index) {
        auto [next, error] = std::from_chars(at, end, parsed.numbers[index]);
        if (error != std::errc() || next == at) return std::nullopt;
        at = next;
        if (index < 2) {
            if (at == end || *at != '.') return std::nullopt;
            ++at;
        }
    }
    if (at != end) return std::nullopt;
    return parsed;
}

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
    // The search resumes behind the inserted value, so a value that contains the placeholder is
    // not expanded again and the loop ends.
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

// Null stands for both a missing field and one that is no string. The pointer leads into `object`,
// so it is valid only while that JSON value lives unchanged.
const std::string* string_field(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

std::string optional_text(const Json& object, const char* key) {
    const std::string* value = string_field(object, key);
    return value ? *value : std::string();
}

}  // namespace

std::optional<int> compare_versions(const std::string& left, const std::string& right) {
    auto a = parse_version(left);
    auto b = parse_version(right);
    if (!a || !b) return std::nullopt;
    // The arrays compare number by number from the left, so 1.10.0 ranks above 1.9.3.
    if (a->numbers != b->numbers) return a->numbers < b->numbers ? -1 : 1;
    if (a->pre_release == b->pre_release) return 0;
    // A release ranks above its own pre-releases.
    if (a->pre_release.empty()) return 1;
    if (b->pre_release.empty()) return -1;
    return a->pre_release < b->pre_release ? -1 : 1;
}

std::string fill_endpoint(const std::string& endpoint_template, const FeedQuery& query) {
    std::string url = endpoint_template;
    replace_all(url, "{{target}}", query.target);
    replace_all(url, "{{arch}}", query.arch);
    replace_all(url, "{{current_version}}", query.current_version);
    return url;
}

Result<std::optional<UpdateRelease>> read_feed_answer(const HttpAnswer& answer, const FeedQuery& query) {
    if (answer.status == 204) return std::optional<UpdateRelease>();
    if (answer.status != 200) return make_error(fmt::format("HTTP status {}", answer.status));
    Json body = Json::parse(answer.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return make_error("the answer is not a JSON object");

    const std::string* version = string_field(body, "version");
    // The comparison with "0.0.0" serves as a syntax check: it gives nullopt only when the feed's
    // version cannot be parsed.
    if (!version || !compare_versions(*version, "0.0.0")) return make_error("the answer has no valid \"version\"");
    const std::string platform = query.target + "-" + query.arch;
    auto platforms = body.find("platforms");
    // The lookups with [] must come after the tests before them: on a non-const JSON value, []
    // inserts a missing key and throws when the value is, say, a string.
    if (platforms == body.end() || !platforms->is_object() || !platforms->contains(platform) ||
        !(*platforms)[platform].is_object()) {
        return make_error(fmt::format("the answer offers no build for {}", platform));
    }
    const Json& build = (*platforms)[platform];
    const std::string* url = string_field(build, "url");
    const std::string* signature = string_field(build, "signature");
    if (!url || url->empty()) return make_error(fmt::format("the {} build has no \"url\"", platform));

    // Only a newer build is an update: an older signed build offered again must not downgrade us.
    auto order = compare_versions(*version, query.current_version);
    // The feed's version was parsed above, so a missing order means the running version cannot be
    // parsed; that counts as no update, as an equal or older release does.
    if (!order || *order <= 0) return std::optional<UpdateRelease>();

    return std::optional<UpdateRelease>(UpdateRelease{
        .version = *version,
        .notes = optional_text(body, "notes"),
        .pub_date = optional_text(body, "pub_date"),
        .url = *url,
        // A missing or unreadable signature fails the install, where the attempt is recorded.
        .signature = signature ? *signature : std::string(),
    });
}

Result<std::optional<UpdateRelease>> check_feed(const FeedQuery& query, const HttpGet& get) {
    if (query.endpoints.empty()) return make_error("Update check failed: no update endpoint is configured");
    std::string reasons;
    for (size_t index = 0; index < query.endpoints.size(); ++index) {
        std::string url = fill_endpoint(query.endpoints[index], query);
        Result<std::optional<UpdateRelease>> outcome = make_error("");
        if (auto allowed = check_transfer_address(url); !allowed) {
            outcome = allowed.error();
        } else if (auto answer = get(url, query.timeout); !answer) {
            outcome = answer.error();
        } else {
            outcome = read_feed_answer(*answer, query);
        }
        if (outcome) return outcome;
        // Numbered from 1 in the configured order, as in "endpoint 1: HTTP status 500; endpoint 2:
        // the answer is not a JSON object".
        reasons += fmt::format("{}endpoint {}: {}", reasons.empty() ? "" : "; ", index + 1, outcome.error_text());
    }
    return make_error("Update check failed: " + reasons);
}

}  // namespace framework::updater
