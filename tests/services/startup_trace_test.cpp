// The start-up trace: debug records that reach the log only when a developer asks for them,
// including the steps marked before the logging service was configured.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>

#include "framework/builder.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/services/log/log_service.hpp"
#include "framework/startup_trace.hpp"
#include "temp_folder.hpp"

using namespace framework;
using framework::services::level_from_environment;
using framework::services::LogService;
using framework::services::LogSettings;
using services_test::read_file;
using services_test::TempFolder;

namespace {

// The variable's name is an argument of level_from_environment, so the tests can use one of their
// own.
constexpr char kVariable[] = "ZARN_TEST_LOG_LEVEL";

class StartupTraceTest : public ::testing::Test {
protected:
    // Has to happen before the app is built, so that its log file is placed in the temporary
    // folder.
    void SetUp() override { setenv("XDG_DATA_HOME", folder.path().c_str(), 1); }
    void TearDown() override {
        // The sink and the maximum level belong to the whole process. Without this reset, the
        // Debug level of one test would carry over into the next.
        log::set_sink(nullptr);
        log::set_max_level(log::Level::Info);
        unsetenv(kVariable);
    }

    // Built from the identifier and the product name set in start_logging; the two places have to
    // change together.
    std::filesystem::path log_file() const { return folder.path() / "com.example.trace" / "logs" / "Trace Test.log"; }

    // The built app is local and gone when this returns, yet steps marked afterwards are still
    // expected in the file. The ASSERT leaves only this helper, not the test that called it.
    void start_logging(log::Level level) {
        Builder builder(std::make_shared<headless::HeadlessBackend>());
        builder.plugin(std::make_unique<LogService>(LogSettings{.level = level, .to_stdout = false}));
        AppConfig config;
        config.product_name = "Trace Test";
        config.identifier = "com.example.trace";
        auto built = builder.build(config);
        ASSERT_TRUE(built.ok()) << built.error_text();
    }

    TempFolder folder;
};

}  // namespace

TEST_F(StartupTraceTest, TheEnvironmentOnlyEverAddsDebugOrTraceRecords) {
    struct Case {
        const char* value;  // nullptr: unset
        log::Level expected;
    };
    // Letter case is ignored but the rest must match exactly, so "debug " with a trailing space
    // changes nothing. "error" would make the log quieter than the default and is ignored as well.
    const Case cases[] = {
        {nullptr, log::Level::Info}, {"debug", log::Level::Debug}, {"DeBuG", log::Level::Debug},
        {"trace", log::Level::Trace}, {"error", log::Level::Info},   {"", log::Level::Info},
        {"debug ", log::Level::Info}, {"verbose", log::Level::Info},
    };
    for (const Case& c : cases) {
        if (c.value) {
            setenv(kVariable, c.value, 1);
        } else {
            unsetenv(kVariable);
        }
        EXPECT_EQ(level_from_environment(kVariable, log::Level::Info), c.expected) << (c.value ? c.value : "(unset)");
    }
    // The default is already more detailed than the variable asks for, so it must not be lowered
    // from Trace to Debug.
    setenv(kVariable, "debug", 1);
    EXPECT_EQ(level_from_environment(kVariable, log::Level::Trace), log::Level::Trace);
}

TEST_F(StartupTraceTest, StepsMarkedBeforeLoggingReachTheDebugLogInOrder) {
    // No logging service exists yet, so this step has to be held until one is configured.
    startup_trace::mark("step before logging");
    start_logging(log::Level::Debug);
    startup_trace::mark("step after logging");

    const std::string written = read_file(log_file());
    const std::regex step(R"(\[framework::startup\]\[DEBUG\] step (before|after) logging at (\d+\.\d) ms\n)");
    std::vector<std::string> order;
    std::vector<double> times;
    for (std::sregex_iterator it(written.begin(), written.end(), step), end; it != end; ++it) {
        order.push_back((*it)[1].str());
        times.push_back(std::stod((*it)[2].str()));
    }
    ASSERT_EQ(order, (std::vector<std::string>{"before", "after"})) << written;
    EXPECT_GT(times[0], 0.0);
    // Times are written with one decimal, so two close steps may show the same number; hence not
    // strictly less.
    EXPECT_LE(times[0], times[1]);
}

TEST_F(StartupTraceTest, StaysOutOfTheLogAtTheDefaultLevel) {
    start_logging(log::Level::Info);
    startup_trace::mark("quiet step");
    EXPECT_EQ(read_file(log_file()).find("quiet step"), std::string::npos);
}
