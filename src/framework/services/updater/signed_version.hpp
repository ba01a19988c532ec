#pragma once
// Which version a signed build is. The feed is not trusted to say so: whoever controls it could
// offer an older signed build as a newer version. So the signer writes the version into the
// signature's trusted comment, as one of its blank-separated fields ("version:1.4.0"), and the
// build is installed only when that matches the version the feed offered it as.
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace framework::updater {

Result<void> check_signed_version(std::string_view trusted_comment, const std::string& offered_version);

}  // namespace framework::updater
