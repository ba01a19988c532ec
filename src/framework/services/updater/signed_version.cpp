/*
 * Cuts the trusted comment into blank-separated fields, takes the text behind the one version
 * field and accepts the build only when that equals the offered version character for character,
 * so "v1.4.0" does not match "1.4.0".
 */
#include "signed_version.hpp"

#include <optional>

#include <fmt/format.h>

namespace framework::updater {
namespace {

constexpr std::string_view kVersionField = "version:";
constexpr std::string_view kBlanks = " \t";

}  // namespace

Result<void> check_signed_version(std::string_view trusted_comment, const std::string& offered_version) {
    std::optional<std::string_view> signed_version;
    for (size_t start = trusted_comment.find_first_not_of(kBlanks); start != std::string_view::npos;) {
        size_t end = trusted_comment.find_first_of(kBlanks, start);
        // In "file:app version:1.4.0" the first field spans 0 to 8 and the next starts at 9. That
        // one has no blank after it, so npos is passed as the count and the field runs to the end.
        std::string_view field = trusted_comment.substr(start, end == std::string_view::npos ? end : end - start);
        if (field.starts_with(kVersionField)) {
            if (signed_version) return make_error("The update signature's trusted comment names more than one version");
            signed_version = field.substr(kVersionField.size());
        }
        start = end == std::string_view::npos ? end : trusted_comment.find_first_not_of(kBlanks, end);
    }
    if (!signed_version || signed_version->empty()) {
        return make_error("The update signature's trusted comment names no version (\"version:<version>\")");
    }
    if (*signed_version != offered_version) {
        return make_error(fmt::format("The update is signed as version {}, but the feed offers it as version {}",
                                      *signed_version, offered_version));
    }
    return {};
}

}  // namespace framework::updater
