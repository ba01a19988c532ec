#pragma once
// The self-update service (key "updater"). It asks the configured update feed for a newer
// build, downloads it beside the program file, checks its minisign signature against the
// configured public key and only then puts it in place of the program. The restart that
// starts the new build goes through the process-control service.
//
// Bridge commands ("plugin:updater|<command>"), arguments and answers:
//   check                {}                 -> null (no update) or
//                                              {version, currentVersion, date, body}
//   download_and_install {channel: string}  -> null once the new build is in place
// download_and_install installs the update found by the last check. While it runs, the
// calling window receives the event named by `channel` with the payloads
//   {"event": "Started", "data": {"contentLength": number or null}}
//   {"event": "Progress", "data": {"chunkLength": number}}
//   {"event": "Finished"}
// A failure rejects with a text that says what went wrong; the program file is then untouched.
// A download above max_download_bytes, or one that runs past the configured bounds (too long,
// or too slow on average), is refused, and a build is installed only when its
// signature's trusted comment names the version the feed offered (signed_version.hpp).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "framework/json.hpp"
#include "framework/service.hpp"
#include "minisign.hpp"
#include "staged_executable.hpp"
#include "update_feed.hpp"

namespace framework::updater {

// Far above the program's size, so only a broken or hostile feed reaches it: an endless
// download stops here instead of filling the disk.
constexpr uint64_t kMaxUpdateBytes = uint64_t{256} << 20;

struct UpdaterOptions {
    // The file an update replaces: the running program unless a caller (a test) names another.
    std::function<Result<std::filesystem::path>()> target_executable = running_executable;
    std::chrono::milliseconds check_timeout{30000};
    // Also the most a legacy signature's check holds in memory.
    uint64_t max_download_bytes = kMaxUpdateBytes;
};

class UpdaterService : public Service {
public:
    explicit UpdaterService(UpdaterOptions options = {});

    std::string key() const override { return "updater"; }
    Result<ServiceStart> start(const ApplicationHandle& app) override;
    bool handle(const std::string& command, Invocation& invocation) override;

    // The work behind the two commands, on the calling thread.
    Result<std::optional<UpdateRelease>> check(const ApplicationHandle& app);
    using EmitProgress = std::function<void(const Json& payload)>;
    Result<void> download_and_install(const EmitProgress& emit);

private:
    Result<void> install_release(const UpdateRelease& release, const EmitProgress& emit);

    UpdaterOptions options_;
    std::optional<Result<MinisignPublicKey>> public_key_;
    DownloadBounds download_bounds_;
    std::mutex mutex_;
    std::optional<UpdateRelease> checked_;
    std::atomic<bool> installing_{false};
};

// The architecture name the feed's templates and platform keys use.
const char* build_arch();

}  // namespace framework::updater
