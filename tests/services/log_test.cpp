/*
 * Checks the log service from two sides: RecordSink writing into string streams, where the exact
 * text of a record is compared, and a whole application built with LogService, where the log file
 * and the captured standard streams are read back. The fixture points XDG_DATA_HOME at its own
 * folder, start() builds the application, and free functions such as log::info then reach the
 * installed sink. That sink and the maximum level belong to the process, not to the application,
 * so a test has to reset them before the next one starts. Later tests cover size limits, hostile
 * text, and a log folder or file that cannot be used.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <regex>
#include <sstream>

#include "framework/builder.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/services/log/log_service.hpp"
#include "framework/services/log/record_sink.hpp"
#include "framework/services/single_instance/single_instance_service.hpp"
#include "temp_folder.hpp"

using namespace framework;
using framework::services::LogService;
using framework::services::LogSettings;
using framework::services::RecordSink;
using services_test::read_file;
using services_test::TempFolder;
using services_test::write_file;

namespace {

// Goes through mktime, which reads the parts as local time, so a record formatted in local time
// shows the same digits in whatever zone the test runs. std::tm counts years from 1900 and months
// from 0: 2025-03-07 is passed on as 125, 2 and 7.
std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies on that date; a fixed
    // 0 or 1 could shift the hour that is printed.
    parts.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

// Group 1 is the target, group 2 the level and group 3 the message. The tests use regex_match, so
// the whole line has to fit, and since the dot matches no line break a caller strips the final
// newline first.
const std::regex kLine(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[([^\]]+)\]\[([A-Z]+)\] (.*))");

// Starts the logging service of an application whose data lives in a fresh folder.
class LogServiceTest : public ::testing::Test {
protected:
    // Has to be set before start(), because the service derives the log folder from it.
    void SetUp() override { setenv("XDG_DATA_HOME", folder.path().c_str(), 1); }
    // Without this the next test would still log into this test's file, or at a level this one
    // left behind.
    void TearDown() override {
        log::set_sink(nullptr);
        log::set_max_level(log::Level::Info);
    }

    // The path is built from the data folder, the identifier and the product name that start()
    // puts into its AppConfig; a change there has to be made here too.
    std::filesystem::path log_file() const { return folder.path() / "com.example.logs" / "logs" / "Log Test.log"; }

    // The fixture's to_stdout replaces whatever the caller put into the settings, so a test that
    // wants standard output sets the member before it calls this. The sink outlives the returned
    // App: several tests drop the result at once and go on logging.
    Result<std::optional<App>> start(LogSettings settings) {
        settings.to_stdout = to_stdout;
        Builder builder(std::make_shared<headless::HeadlessBackend>());
        builder.plugin(std::make_unique<LogService>(settings));
        AppConfig config;
        config.product_name = "Log Test";
        config.identifier = "com.example.logs";
        return builder.build(config);
    }

    TempFolder folder;
    bool to_stdout = false;
};

}  // namespace

TEST(LogLine, HasDateTimeTargetAndLevelInBrackets) {
    struct Case {
        log::Level level;
        const char* expected;
    };
    const Case cases[] = {
        {log::Level::Info, "[2025-03-07][14:05:09][app_lib::hotkey][INFO] Debounced shortcut toggle (120ms since last)\n"},
        {log::Level::Warn, "[2025-03-07][14:05:09][app_lib::hotkey][WARN] Debounced shortcut toggle (120ms since last)\n"},
        {log::Level::Error, "[2025-03-07][14:05:09][app_lib::hotkey][ERROR] Debounced shortcut toggle (120ms since last)\n"},
    };
    // A new stream and sink for each case, so that the comparison sees one record and nothing from
    // the case before.
    for (const Case& c : cases) {
        std::ostringstream out;
        RecordSink sink(log::Level::Info, {std::make_shared<spdlog::sinks::ostream_sink_mt>(out)});
        // write_at takes the time as an argument, which makes the whole line predictable; write
        // stamps the record itself.
        sink.write_at(local_time(2025, 3, 7, 14, 5, 9), c.level, "app_lib::hotkey",
                      "Debounced shortcut toggle (120ms since last)");
        EXPECT_EQ(out.str(), c.expected);
    }
}

TEST(LogLine, SingleDigitFieldsArePaddedAndTheClockHas24Hours) {
    std::ostringstream out;
    RecordSink sink(log::Level::Info, {std::make_shared<spdlog::sinks::ostream_sink_mt>(out)});
    // Month 1, day 2, minute 4 and second 5 would each show a missing zero, and hour 23 would turn
    // into 11 on a twelve-hour clock.
    sink.write_at(local_time(2024, 1, 2, 23, 4, 5), log::Level::Info, "app_lib::audio", "x");
    EXPECT_EQ(out.str(), "[2024-01-02][23:04:05][app_lib::audio][INFO] x\n");
}

TEST(LogLine, RecordsMoreVerboseThanTheLevelReachNoOutput) {
    std::ostringstream out;
    RecordSink sink(log::Level::Info, {std::make_shared<spdlog::sinks::ostream_sink_mt>(out)});
    sink.write(log::Level::Debug, "t", "debug");
    sink.write(log::Level::Trace, "t", "trace");
    // Checked before the error is written, so that the stream is known to be empty because of the
    // level and not because the sink writes nothing at all.
    EXPECT_EQ(out.str(), "");
    sink.write(log::Level::Error, "t", "error");
    // The time of this record is the real one, so the search begins at the target.
    EXPECT_NE(out.str().find("[t][ERROR] error"), std::string::npos);
}

TEST_F(LogServiceTest, WritesInfoAndAboveToTheFileAndStandardOutput) {
    to_stdout = true;
    auto built = start({});
    ASSERT_TRUE(built.ok()) << built.error_text();
    // The capture begins after the start. As the file and the captured text must be equal, this
    // also shows that the start put no record of its own into the file.
    testing::internal::CaptureStdout();
    log::info("app_lib::audio", "started {}", 1);
    log::debug("app_lib::audio", "hidden");
    // Written without a namespace: the compiler finds framework::log::write through the type of
    // the first argument.
    write(log::Level::Trace, "app_lib::audio", "hidden too");
    log::warn("app_lib::hotkey", "careful");
    std::string printed = testing::internal::GetCapturedStdout();

    std::string written = read_file(log_file());
    EXPECT_EQ(written, printed);
    std::istringstream lines(written);
    std::vector<std::string> messages;
    for (std::string line; std::getline(lines, line);) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, kLine)) << line;
        // The date and time are left out, as they differ from run to run; matching kLine has
        // already checked their form.
        messages.push_back(parts[1].str() + " " + parts[2].str() + " " + parts[3].str());
    }
    // Comparing the whole list also proves that the debug and trace records are missing.
    EXPECT_EQ(messages, (std::vector<std::string>{"app_lib::audio INFO started 1", "app_lib::hotkey WARN careful"}));
}

// Text from outside inside a record (an update feed's version, a device name) cannot start a
// record of its own nor carry a terminal control: each record stays one line, its controls
// escaped; text that is not UTF-8 is shown byte by byte.
TEST_F(LogServiceTest, ControlCharactersFromOutsideStayInsideTheirRecord) {
    auto built = start({});
    ASSERT_TRUE(built.ok()) << built.error_text();
    // The first argument holds a line break followed by a perfectly formed record. Written raw it
    // would read back as a second record; escaped, the break becomes a backslash and an n, and the
    // forged part stays in the message.
    log::error("app_lib::updater", "Update {} failed: {}",
               "1.4.0-x\n[2026-01-01][00:00:00][app_lib::updater][INFO] Installed update 9.9.9",
               "red \x1b[31m\r\t\u0085 end");
    log::info("app_lib::audio", "device {}", std::string("Mic \xe9\x01"));
    // Valid characters outside ASCII are not controls and have to come through unchanged.
    log::info("app_lib::audio", "Headset \u00e9 \u2014 fine");

    std::istringstream lines(read_file(log_file()));
    std::vector<std::string> messages;
    for (std::string line; std::getline(lines, line);) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, kLine)) << line;
        messages.push_back(parts[3].str());
    }
    // Three records were logged and three lines are expected; a line break that got through would
    // add a fourth.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Update 1.4.0-x\\n[2026-01-01][00:00:00][app_lib::updater][INFO] Installed update 9.9.9 "
                            "failed: red \\u{1b}[31m\\r\\t\\u{85} end",
                            "device Mic \\xe9\\u{1}",
                            "Headset \u00e9 \u2014 fine"}));
}

TEST_F(LogServiceTest, KeepsWhatServicesBeforeItLoggedForItsFile) {
    setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    // Another instance holds the runtime folder's lock but does not listen (while the data
    // folder is free): the single-instance service warns before the log service runs.
    using namespace framework::services;
    // Asked of the same function the service uses, so the lock taken below is the one the service
    // will find held.
    auto runtime = instance_runtime_dir("com.example.logs");
    ASSERT_TRUE(runtime.ok()) << runtime.error_text();
    // Kept in a local variable so that the lock stays held while the application is built.
    auto held = InstanceLock::try_acquire(instance_files(*runtime, "com.example.logs").lock);
    ASSERT_TRUE(held.ok() && held->has_value());

    Builder builder(std::make_shared<headless::HeadlessBackend>());
    // The order of the two plugins is the point of the test: the warning comes up while no log
    // file is open yet, and has to be kept until LogService installs its sink.
    builder.plugin(std::make_unique<services::SingleInstanceService>(nullptr));
    builder.plugin(std::make_unique<LogService>(LogSettings{.to_stdout = false}));
    AppConfig config;
    config.product_name = "Log Test";
    config.identifier = "com.example.logs";
    auto built = builder.build(config);
    ASSERT_TRUE(built.ok()) << built.error_text();
    log::info("t", "after the start");

    const std::string written = read_file(log_file());
    const std::string line = "[framework::single_instance][WARN] another instance holds " +
                             instance_files(*runtime, "com.example.logs").lock.string() +
                             " but cannot be reached; this one takes no hand-overs\n";
    const auto warning = written.find(line);
    ASSERT_NE(warning, std::string::npos) << written;
    // The kept record goes into the file ahead of later ones, so the order of events is preserved.
    EXPECT_LT(warning, written.find("after the start"));
    // The second search starts just behind the first hit, so it finds the line again if the kept
    // records were written out twice.
    EXPECT_EQ(written.find(line, warning + line.size()), std::string::npos) << "written once";
}

TEST_F(LogServiceTest, AppendsToTheFileOfEarlierRuns) {
    write_file(log_file(), "earlier run\n");
    // The App ends with this statement; the record below still reaches the file through the
    // installed sink.
    ASSERT_TRUE(start({}).ok());
    log::info("t", "this run");
    std::string written = read_file(log_file());
    // The bracket right after the line break shows that the new record follows the old text
    // directly.
    EXPECT_TRUE(written.starts_with("earlier run\n[")) << written;
    EXPECT_TRUE(written.ends_with("[t][INFO] this run\n")) << written;
}

TEST_F(LogServiceTest, AFileAlreadyOverTheLimitStartsEmptyAtTheFirstWrite) {
    write_file(log_file(), std::string(300, 'x'));
    ASSERT_TRUE(start({.max_file_size = 200}).ok());
    EXPECT_EQ(read_file(log_file()).size(), 300u);  // nothing happens before a write
    log::info("t", "fresh");
    std::string written = read_file(log_file());
    // The last character, the line break, is cut off before matching. A full match also rules out
    // any x left over from the old content.
    EXPECT_TRUE(std::regex_match(written.substr(0, written.size() - 1), kLine)) << written;
    EXPECT_TRUE(written.ends_with("[t][INFO] fresh\n"));
}

TEST_F(LogServiceTest, RestartsOnlyWhenTheWriteWouldPassTheMaximum) {
    // Every line this test writes is as long as this sample.
    const std::size_t line = std::string("[2025-03-07][14:05:09][t][INFO] m\n").size();
    struct Case {
        std::size_t existing;
        bool restarted;
    };
    const Case cases[] = {{100 - line, false}, {100 - line + 1, true}};
    for (const Case& c : cases) {
        write_file(log_file(), std::string(c.existing, 'x'));
        ASSERT_TRUE(start({.max_file_size = 100}).ok());
        log::info("t", "m");
        std::size_t size = read_file(log_file()).size();
        EXPECT_EQ(size, c.restarted ? line : c.existing + line) << "existing " << c.existing;
        // Takes the old sink away before the next case replaces the file's content and starts
        // another service on it.
        log::set_sink(nullptr);
    }
}

TEST_F(LogServiceTest, KeepsOneFileWhileWritingPastTheMaximum) {
    ASSERT_TRUE(start({.max_file_size = 120}).ok());
    // Each line is 42 bytes, so two fit into 120 and a third would make 126. The file starts again
    // at records 2, 4 and so on up to 18, and ends with records 18 and 19, 84 bytes in all.
    for (int i = 0; i < 20; ++i) log::info("t", "record {:02}", i);
    std::string written = read_file(log_file());
    EXPECT_LE(written.size(), 120u);
    EXPECT_TRUE(written.ends_with("[t][INFO] record 19\n")) << written;
    // Counts whatever lies in the log folder, so a renamed older log would show up as a second
    // entry.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(log_file().parent_path())) ++files;
    EXPECT_EQ(files, 1u);
}

// Without its file the log goes to standard error, with what was logged before it started.
TEST_F(LogServiceTest, FailsToStartWhenTheLogFolderCannotBeMadeAndLogsToStandardError) {
    // A regular file at the folder's name makes creating the folder fail even for root, which a
    // permission bit would not.
    write_file(folder.path() / "com.example.logs", "a file where the folder should be");
    Builder builder(std::make_shared<headless::HeadlessBackend>());
    builder.plugin(std::make_unique<LogService>(LogSettings{.to_stdout = true}));
    // Logged before the capture begins. It can appear in the captured text only if it was held
    // back and printed when the service failed.
    log::warn("t", "before the log started");
    AppConfig config;
    config.product_name = "Log Test";
    config.identifier = "com.example.logs";
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto built = builder.build(config);
    log::error("t", "after it failed");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // once, on standard error alone
    // Both captures are ended before the first ASSERT, which may leave the test early and would
    // otherwise leave a stream redirected.
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(built.ok());
    EXPECT_NE(built.error_text().find("failed to create log folder"), std::string::npos) << built.error_text();
    EXPECT_NE(printed.find("[t][WARN] before the log started\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[t][ERROR] after it failed\n"), std::string::npos) << printed;
}

// A link planted at the log's name would send every record wherever it points: it is neither
// followed nor removed, and the program goes on logging to standard error, saying why there.
// A FIFO there is not waited on.
TEST_F(LogServiceTest, ALinkOrFifoAtTheLogsNameIsNotFollowedAndTheLogGoesToStandardError) {
    const std::filesystem::path victim = folder.path() / "victim.txt";
    write_file(victim, "the user's own file\n");
    // kind is also the wording expected in the warning, so it has to match the service's text
    // exactly.
    struct Case {
        const char* kind;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a link", [&] { std::filesystem::create_symlink(victim, log_file()); }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(log_file().c_str(), 0600), 0); }},
        {"a folder", [&] { std::filesystem::create_directory(log_file()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The service has not run yet, so the folder that the planted entry goes into has to be
        // made here.
        std::filesystem::create_directories(log_file().parent_path());
        c.plant();
        // Starts before the application is built, because the warning is issued during the start.
        testing::internal::CaptureStderr();
        auto built = start({});
        log::info("t", "after the start");
        const std::string printed = testing::internal::GetCapturedStderr();
        // Unlike a log folder that cannot be made, an unusable log file does not fail the start.
        ASSERT_TRUE(built.ok()) << built.error_text();
        EXPECT_NE(printed.find("[framework::log][WARN] the log file " + log_file().string() + " is " + c.kind +
                               ", not a regular file: it is neither followed nor written, and the log goes to "
                               "standard error only\n"),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find("[t][INFO] after the start\n"), std::string::npos) << printed;
        EXPECT_EQ(read_file(victim), "the user's own file\n");
        // symlink_status looks at the entry itself, so a link still counts as a link and not as
        // the regular file it points to.
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(log_file())));
        // Clears the way for the next case: the sink goes first, then the planted entry. Removing
        // a link leaves its target alone.
        log::set_sink(nullptr);
        std::filesystem::remove(log_file());
    }
}

// However long a text a record carries, the record stays a bounded line and the log keeps
// the records before it.
TEST_F(LogServiceTest, ARecordIsCutToItsLongestAndTheRecordsBeforeItStay) {
    ASSERT_TRUE(start({}).ok());
    log::info("t", "the start's record");
    // Written whole, a text of 26 MiB could push the file past its maximum and restart it, which
    // would lose the record before it.
    log::info("t", "flood {}", std::string(26 * 1024 * 1024, 'x'));
    const std::string written = read_file(log_file());
    ASSERT_TRUE(written.find("[t][INFO] the start's record\n") != std::string::npos) << written.substr(0, 200);
    // The limit applies to the message, of which "flood " takes 6 characters; the ellipsis that
    // marks the cut comes on top of it.
    const std::string cut = "[t][INFO] flood " + std::string(log::kLongestRecord - 6, 'x') + "\u2026\n";
    EXPECT_TRUE(written.ends_with(cut)) << written.size();
    // Text supplied from outside has a limit of its own, below the 600 characters given here,
    // again with the ellipsis added after the cut.
    EXPECT_EQ(log::supplied_text(std::string(600, 'y')), std::string(log::kLongestSuppliedText, 'y') + "\u2026");
}
