// The self-update service over the bridge: a signed build from a local feed replaces a
// scratch copy of the program, and every faulty download (a bad signature, a build signed as
// another version, one above the size limit) leaves that copy as it was.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "../services/bridge_app.hpp"
#include "framework/services/updater/updater_service.hpp"
#include "local_http_server.hpp"
#include "minisign_tool.hpp"

namespace {

using namespace std::chrono_literals;
using framework::Json;
using services_test::TempFolder;
using updates_test::LocalHttpServer;
using updates_test::base64;
using updates_test::MinisignKeyPair;
using updates_test::read_file;
using updates_test::write_file;

const std::string kOldProgram = "#!/bin/sh\necho old build\n";
// The script line takes 25 bytes, the filler 300000 and the last newline one, so the build is
// 300026 bytes long. The size cases rest on this: one byte less is the 300025 in their expected
// errors.
const std::string kNewProgram = "#!/bin/sh\necho new build\n" + std::string(300000, '#') + "\n";
// The trusted comment a release of 1.4.0 is signed with.
constexpr char kSignedAs140[] = "version:1.4.0\ttimestamp:1765000000";
// Passed as the `channel` argument of an install and then matched as an event name in
// progress_events().
constexpr char kChannel[] = "updater-progress-1";

// start_app() hands the size limit and the download bounds over as they stand, so a test sets them
// before it starts the app. What offer() puts on the server can still change while an app runs.
class UpdaterServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // sodium_init() returns 1 when the library was already initialised in this process, so
        // only a negative result is a failure.
        ASSERT_GE(sodium_init(), 0);
        program_ = program_folder_.path() / "zarn-voice";
        // The mode set next matters later: the install test expects 0755 on the replacement too.
        write_file(program_, kOldProgram);
        ::chmod(program_.c_str(), 0755);
        // The build to be signed lies in scratch_ and not beside the program, because
        // folder_entries() must find only the program there.
        write_file(scratch_.path() / "new-build", kNewProgram);
        signature_ = keys_.sign(scratch_.path() / "new-build", false, kSignedAs140);
    }

    std::unique_ptr<services_test::BridgeApp> start_app() {
        auto config = services_test::bridge_config("updater", {"check", "download_and_install"});
        // The placeholders expand to linux, x86_64 and 1.3.3 here, which gives the one feed path
        // that offer() answers.
        config.updater.endpoints = {server_.url("/feed/{{target}}/{{arch}}/{{current_version}}")};
        config.updater.pubkey = base64(keys_.public_key_file());
        config.updater.download = bounds_;
        // The lambda reaches the program's path through the fixture, so an app must not outlive
        // its test. Each test keeps its app in a local variable for that reason.
        framework::updater::UpdaterOptions options{
            .target_executable = [this] { return framework::Result<std::filesystem::path>(program_); },
            .max_download_bytes = max_download_bytes_,
        };
        return std::make_unique<services_test::BridgeApp>(
            data_, std::make_unique<framework::updater::UpdaterService>(options), std::move(config));
    }

    // The feed offers 1.4.0 at `url` with `signature`; the build's bytes are `served`.
    void offer(const std::string& served, const std::string& signature, const std::string& url = "",
               size_t cut_short_by = 0, bool unannounced_length = false, std::chrono::milliseconds trickle = {}) {
        // An empty `url` selects the build on the local server. The signature text is encoded as a
        // whole, so even a malformed one arrives as valid base64 and is judged by its content.
        Json feed = {{"version", "1.4.0"},
                     {"notes", "Faster start"},
                     {"pub_date", "2026-12-01T12:00:00Z"},
                     {"platforms",
                      {{"linux-x86_64",
                        {{"url", url.empty() ? server_.url("/builds/1.4.0") : url}, {"signature", base64(signature)}}}}}};
        server_.answer("/feed/linux/x86_64/1.3.3", {.status = 200, .body = feed.dump()});
        server_.answer("/builds/1.4.0", {.status = 200,
                                         .body = served,
                                         .cut_short_by = cut_short_by,
                                         .unannounced_length = unannounced_length,
                                         .trickle = trickle});
    }

    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        // Directory order is unspecified, which does no harm while the expected listing holds a
        // single name. A leftover temporary file would show up as a second one.
        for (const auto& entry : std::filesystem::directory_iterator(program_folder_.path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::vector<Json> progress_events(services_test::BridgeApp& app) {
        std::vector<Json> events;
        for (const auto& emitted : app.backend().emitted()) {
            // Both the name and the target must match, so progress sent to another window, or to
            // no particular one, does not count.
            if (emitted.event == kChannel && emitted.target == std::optional<std::string>("main")) {
                events.push_back(emitted.payload);
            }
        }
        return events;
    }

    TempFolder data_, program_folder_, scratch_;
    // Members are initialised in the order of their declaration, and the key files are written
    // below scratch_, so scratch_ has to be declared first.
    MinisignKeyPair keys_{scratch_.path(), "release"};
    LocalHttpServer server_;
    std::filesystem::path program_;
    std::string signature_;
    uint64_t max_download_bytes_ = framework::updater::kMaxUpdateBytes;
    framework::DownloadBounds bounds_;
};

TEST_F(UpdaterServiceTest, ASignedBuildReplacesTheProgramWithProgressEvents) {
    max_download_bytes_ = kNewProgram.size();  // the limit itself is allowed
    offer(kNewProgram, signature_);
    auto app = start_app();
    EXPECT_EQ(app->ok("plugin:updater|check"), (Json{{"version", "1.4.0"},
                                                     {"currentVersion", "1.3.3"},
                                                     {"date", "2026-12-01T12:00:00Z"},
                                                     {"body", "Faster start"}}));
    EXPECT_EQ(app->ok("plugin:updater|download_and_install", {{"channel", kChannel}}), Json(nullptr));

    EXPECT_EQ(read_file(program_), kNewProgram);
    struct stat status {};
    ASSERT_EQ(::stat(program_.c_str(), &status), 0);
    // The mask drops the file type bits from st_mode and keeps the permission bits together with
    // setuid, setgid and sticky.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"zarn-voice"});

    auto events = progress_events(*app);
    // Three is the least a download can send: Started, one Progress and Finished. How many
    // Progress events come between depends on how the body arrives.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", kNewProgram.size()}}}}));
    EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
    uint64_t received = 0;
    // The first and last events are skipped. Each chunkLength counts its own chunk and is no
    // running total, so only the sum can equal the 300026 bytes.
    for (size_t index = 1; index + 1 < events.size(); ++index) {
        EXPECT_EQ(events[index]["event"], "Progress");
        received += events[index]["data"]["chunkLength"].get<uint64_t>();
    }
    EXPECT_EQ(received, kNewProgram.size());
}

TEST_F(UpdaterServiceTest, AFaultyDownloadLeavesTheProgramUntouchedAndNoTemporaryFile) {
    MinisignKeyPair other(scratch_.path(), "other");
    write_file(scratch_.path() / "other-build", kNewProgram + "extra");
    const std::string other_bytes_signature = keys_.sign(scratch_.path() / "other-build");
    // Replaces "uild" and its newline with five other bytes. The length stays 300026, so no length
    // check can catch the change and the signature has to.
    const std::string tampered = std::string(kNewProgram).replace(20, 5, "EVIL!");
    // A genuine older release, and a genuine one signed without naming its version.
    write_file(scratch_.path() / "old-build", "#!/bin/sh\necho older build\n");
    const std::string older_signature = keys_.sign(scratch_.path() / "old-build", false, "version:1.2.0");
    // This signature fits the key and the bytes of the new build, so the absent version is the
    // only thing left to refuse.
    const std::string unversioned_signature = keys_.sign(scratch_.path() / "new-build");
    struct Case {
        const char* what;
        // Runs inside the loop, just before start_app(), because each case changes the server's
        // answers and some also change the size limit.
        std::function<void()> arrange;
        const char* error;
    };
    // Each error is a part of the full message, chosen to show which check refused the build. The
    // host 127.evil.invalid begins like a loopback address but is a name, so comparing the prefix
    // alone would let it through.
    const Case cases[] = {
        {"tampered bytes", [&] { offer(tampered, signature_); }, "does not match the downloaded file"},
        {"signature for other bytes", [&] { offer(kNewProgram, other_bytes_signature); },
         "does not match the downloaded file"},
        {"another key", [&] { offer(kNewProgram, other.sign(scratch_.path() / "new-build")); },
         "not with the configured key"},
        {"malformed signature", [&] { offer(kNewProgram, "untrusted comment: nothing\n"); }, "malformed"},
        {"missing signature", [&] { offer(kNewProgram, ""); }, "The update has no signature"},
        {"short body", [&] { offer(kNewProgram, signature_, "", 1000); }, "The download stopped after"},
        {"plain http elsewhere", [&] { offer(kNewProgram, signature_, "http://updates.example.com/zarn"); },
         "Refusing to fetch the update over plain http from updates.example.com"},
        {"missing build", [&] { offer(kNewProgram, signature_, server_.url("/builds/none")); }, "HTTP status 404"},
        {"plain http to a host named like a loopback address",
         [&] { offer(kNewProgram, signature_, "http://127.evil.invalid/zarn"); },
         "Refusing to fetch the update over plain http from 127.evil.invalid"},
        {"an older release offered as 1.4.0", [&] { offer("#!/bin/sh\necho older build\n", older_signature); },
         "The update is signed as version 1.2.0, but the feed offers it as version 1.4.0"},
        {"no signed version", [&] { offer(kNewProgram, unversioned_signature); },
         "trusted comment names no version"},
        {"announced length above the limit",
         [&] {
             // At 300025 the limit is one byte short of the build. Together with the install test,
             // which allows exactly 300026, this pins the boundary from both sides.
             max_download_bytes_ = kNewProgram.size() - 1;
             offer(kNewProgram, signature_);
         },
         "The update download is larger than the limit of 300025 bytes"},
        {"endless body without a length",
         [&] {
             max_download_bytes_ = kNewProgram.size() - 1;
             // With no length announced, the excess can only be noticed by counting the bytes as
             // they arrive.
             offer(kNewProgram, signature_, "", 0, true);
         },
         "The update download is larger than the limit of 300025 bytes"},
    };
    for (const Case& faulty : cases) {
        // Two cases lower the limit, so it is put back before each case arranges its own.
        max_download_bytes_ = framework::updater::kMaxUpdateBytes;
        faulty.arrange();
        auto app = start_app();
        // The check has to succeed even for a faulty offer, since the fault belongs to the
        // download and must be reported by the install.
        app->ok("plugin:updater|check");
        std::string error = app->error("plugin:updater|download_and_install", {{"channel", kChannel}});
        EXPECT_NE(error.find(faulty.error), std::string::npos) << faulty.what << ": " << error;
        EXPECT_EQ(read_file(program_), kOldProgram) << faulty.what;
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"zarn-voice"}) << faulty.what;
    }
}

// A build trickled at 2 bytes a second is stopped at the bounds of a download, with the reason,
// and the next attempt runs as if there had been none. The bounds are made short here; the
// program's own are an hour in all, and 4096 bytes a second on average from the first minute on.
TEST_F(UpdaterServiceTest, ATricklingDownloadIsStoppedAtItsBoundsAndTheNextAttemptRuns) {
    struct Case {
        const char* what;
        framework::DownloadBounds bounds;
        const char* error;
    };
    // Each case puts the other bound out of reach at 600 seconds, so only the bound under test can
    // stop the download. One byte every 500 ms is far below an average of 1024 a second.
    const Case cases[] = {
        {"too slow on average", {.longest = 600s, .judged_after = 1s, .slowest_average = 1024},
         "The update download was stopped as too slow: "},
        {"too long", {.longest = 2s, .judged_after = 600s, .slowest_average = 1024},
         "The update download was stopped: it did not finish within 2 seconds"},
    };
    for (const Case& c : cases) {
        bounds_ = c.bounds;
        offer(kNewProgram, signature_, "", 0, false, 500ms);
        auto app = start_app();
        app->ok("plugin:updater|check");
        std::string error = app->error("plugin:updater|download_and_install", {{"channel", kChannel}});
        // Only the start is compared, as the first message goes on after its colon with text the
        // test leaves open.
        EXPECT_TRUE(error.starts_with(c.error)) << c.what << ": " << error;
        EXPECT_EQ(read_file(program_), kOldProgram) << c.what;
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"zarn-voice"}) << c.what;

        // The same app is used again on purpose: a stopped download must leave nothing in the
        // service that blocks the next one. The short bounds still apply, but an untrickled body
        // finishes well within them.
        offer(kNewProgram, signature_);
        app->ok("plugin:updater|check");
        EXPECT_EQ(app->ok("plugin:updater|download_and_install", {{"channel", kChannel}}), Json(nullptr)) << c.what;
        EXPECT_EQ(read_file(program_), kNewProgram) << c.what;
        // Puts the old program back, because the next case expects to find it after its own
        // stopped download.
        write_file(program_, kOldProgram);
    }
}

// An install is refused both before any check and after a check that found nothing.
TEST_F(UpdaterServiceTest, InstallingNeedsACheckThatFoundAnUpdateAndAChannel) {
    // Status 204 is the feed's way to say that there is no update; the check then answers null and
    // not an error.
    server_.answer("/feed/linux/x86_64/1.3.3", {.status = 204});
    auto app = start_app();
    EXPECT_EQ(app->error("plugin:updater|download_and_install", {{"channel", kChannel}}),
              "No update to install: check for updates first");
    EXPECT_EQ(app->ok("plugin:updater|check"), Json(nullptr));
    EXPECT_EQ(app->error("plugin:updater|download_and_install", {{"channel", kChannel}}),
              "No update to install: check for updates first");
    // There is still no update to install at this point, yet the error is about the channel, so
    // the arguments are checked first.
    EXPECT_EQ(app->error("plugin:updater|download_and_install"),
              "invalid args `channel` for command `download_and_install`: expected an event name");
    EXPECT_EQ(read_file(program_), kOldProgram);
}

}  // namespace
