/*
 * Carries out the two updater commands and ties feed, download, signature check and replacement
 * together. handle() hands the work to app.spawn and answers through the responder. check()
 * remembers the release it found and download_and_install() takes that one, so a check must come
 * first, and start() must have read the key before an install. `mutex_` guards the remembered
 * release, and `installing_` lets one install run at a time.
 */
#include "updater_service.hpp"

#include "framework/app_handle.hpp"
#include "framework/invocation.hpp"
#include "framework/log.hpp"
#include "http_transfer.hpp"
#include "signed_version.hpp"
#include "staged_executable.hpp"
#include "../arguments.hpp"
#include "../respond.hpp"

namespace framework::updater {
namespace {

constexpr char kLogTarget[] = "app_lib::updater";
constexpr size_t kMaxFeedAnswerBytes = 1 << 20;
constexpr size_t kMaxChannelLength = 200;

// Empty texts become null. The download address and the signature are left out of what the window
// receives.
Json release_json(const UpdateRelease& release, const std::string& current_version) {
    return Json{{"version", release.version},
                {"currentVersion", current_version},
                {"date", release.pub_date.empty() ? Json(nullptr) : Json(release.pub_date)},
                {"body", release.notes.empty() ? Json(nullptr) : Json(release.notes)}};
}

}  // namespace

const char* build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#else
#error "no update builds are made for this architecture"
#endif
}

UpdaterService::UpdaterService(UpdaterOptions options) : options_(std::move(options)) {}

Result<ServiceStart> UpdaterService::start(const ApplicationHandle& app) {
    // A key that cannot be read fails every update with that reason; the rest of the program runs.
    public_key_ = parse_public_key_base64(app.config().updater.pubkey);
    download_bounds_ = app.config().updater.download;
    return ServiceStart::Continue;
}

Result<std::optional<UpdateRelease>> UpdaterService::check(const ApplicationHandle& app) {
    const AppConfig& config = app.config();
    FeedQuery query{
        .endpoints = config.updater.endpoints,
        .target = "linux",
        .arch = build_arch(),
        .current_version = config.version,
        .timeout = options_.check_timeout,
    };
    auto found = check_feed(query, [](const std::string& url, std::chrono::milliseconds timeout) {
        return http_get(url, timeout, kMaxFeedAnswerBytes);
    });
    if (!found) return found;
    // Locked only after the request, so a slow feed does not hold up others that need the
    // remembered release. A "no update" answer clears it, while a failed check has returned above
    // and leaves it as it was.
    std::lock_guard lock(mutex_);
    checked_ = *found;
    return found;
}

Result<void> UpdaterService::download_and_install(const EmitProgress& emit) {
    std::optional<UpdateRelease> release;
    {
        std::lock_guard lock(mutex_);
        // A copy, so a check that finishes during the install cannot change the release being
        // installed.
        release = checked_;
    }
    if (!release) return make_error("No update to install: check for updates first");
    // exchange() sets the flag and returns its old value in one step: of two callers arriving
    // together, one gets false and goes on, the other gets true and is refused.
    if (installing_.exchange(true)) return make_error("An update is already being installed");
    auto done = install_release(*release, emit);
    installing_ = false;
    if (done) {
        log::info(kLogTarget, "Installed update {}", release->version);
    } else {
        log::error(kLogTarget, "Update {} failed: {}", release->version, done.error_text());
    }
    return done;
}

Result<void> UpdaterService::install_release(const UpdateRelease& release, const EmitProgress& emit) {
    // There are two layers: an empty optional means start() has not run, and a filled one may
    // still hold the error from reading the key.
    if (!public_key_) return make_error("The update service has not started");
    if (!*public_key_) return public_key_->error();
    // The signature's presence and encoding and the address are checked before a temporary file is
    // made or anything is downloaded.
    if (release.signature.empty()) return make_error("The update has no signature, so it is not installed");
    auto signature_file = decode_base64(release.signature);
    if (!signature_file) return make_error("The update signature is malformed: it is not Base64 text");
    if (auto allowed = check_transfer_address(release.url); !allowed) return allowed;
    auto target = options_.target_executable();
    if (!target) return target.error();

    // From here on, an early return destroys `staged`, which deletes the temporary file.
    auto staged = StagedExecutable::create(*target);
    if (!staged) return staged.error();
    DownloadProgress progress{
        [&emit](std::optional<uint64_t> length) {
            emit(Json{{"event", "Started"}, {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
        },
        [&emit](uint64_t bytes) { emit(Json{{"event", "Progress"}, {"data", {{"chunkLength", bytes}}}}); },
    };
    if (auto downloaded =
            download_to_file(release.url, staged->fd(), options_.max_download_bytes, download_bounds_, progress);
        !downloaded) {
        return downloaded.error();
    }
    // Sent when the download is complete but before the signature is checked, so a failure can
    // still follow it.
    emit(Json{{"event", "Finished"}});
    // Nothing downloaded runs or replaces the program before its signature checked out.
    auto trusted_comment =
        verify_file_signature(staged->path(), *signature_file, **public_key_, options_.max_download_bytes);
    if (!trusted_comment) return trusted_comment.error();
    // This needs the comment that verify_file_signature returned, since only then is its text
    // known to be signed; release.version is just what the feed said.
    if (auto same_version = check_signed_version(*trusted_comment, release.version); !same_version) {
        return same_version;
    }
    return staged->install();
}

// True means the command is known, even when its arguments are rejected; false means it is not one
// of this service's.
bool UpdaterService::handle(const std::string& command, Invocation& invocation) {
    if (command == "check") {
        // The task gets its own copies, as `invocation` is only borrowed for this call.
        ApplicationHandle app = invocation.app;
        Responder responder = invocation.responder;
        app.spawn([this, app, responder] {
            auto found = check(app);
            if (!found) {
                responder.reject(found.error_text());
            } else {
                responder.resolve(*found ? release_json(**found, app.config().version) : Json(nullptr));
            }
        });
        return true;
    }
    if (command == "download_and_install") {
        services::Arguments args(invocation);
        auto channel = args.string("channel");
        if (!channel || channel->empty() || channel->size() > kMaxChannelLength) {
            invocation.responder.reject(args.invalid("channel", "an event name").message);
            return true;
        }
        ApplicationHandle app = invocation.app;
        Responder responder = invocation.responder;
        std::string window = invocation.window_label;
        app.spawn([this, app, responder, window, channel = *channel] {
            // Progress goes to the window that sent the command, under the event name it chose.
            auto done = download_and_install(
                [&](const Json& payload) { app.emit_to(window, channel, payload); });
            services::respond(responder, services::null_on_success(done));
        });
        return true;
    }
    return false;
}

}  // namespace framework::updater
