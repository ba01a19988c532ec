/*
 * Test support for calling a service the way a page does: bridge_config makes the configuration
 * with its grants, BridgeApp builds and holds the running application, and ok or error sends one
 * command, waits for the answer and checks which way it went. The data folder is passed through an
 * environment variable of the whole process, so the instance built last decides it for all of
 * them.
 */
#pragma once
// An application on the headless backend with one service registered and every listed
// command of it granted to the window "main"; its data folders are in a fresh folder.
#include <stdlib.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "temp_folder.hpp"

namespace services_test {

// The granted name has to equal the one a test calls, letter for letter: service "process" with
// command "exit" grants "plugin:process|exit". The product name, version and identifier are
// compared by tests, and the identifier also names the data folder.
inline framework::AppConfig bridge_config(const std::string& service, std::initializer_list<const char*> commands) {
    framework::AppConfig config;
    config.product_name = "Services Test";
    config.version = "1.3.3";
    config.identifier = "com.example.services";
    config.windows.push_back(framework::WindowConfig{.label = "main", .title = "Main Title"});
    for (const char* command : commands) config.permissions.grant("plugin:" + service + "|" + command, {"main"});
    return config;
}

class BridgeApp {
public:
    BridgeApp(const TempFolder& data, std::unique_ptr<framework::Service> service, framework::AppConfig config)
        : backend_(std::make_shared<framework::headless::HeadlessBackend>()) {
        // Set before the build, so that the application never starts with the user's own data
        // folder.
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        framework::Builder builder(backend_);
        builder.plugin(std::move(service));
        // The result has two layers, an error or an optional application, hence the double
        // dereference below.
        auto built = builder.build(std::move(config));
        EXPECT_TRUE(built.ok() && built->has_value());
        runner_ = std::make_unique<framework::headless::HeadlessRunner>(backend_, std::move(**built));
    }

    // Takes the window as an argument, unlike ok and error, which always call from "main", the one
    // window with grants.
    framework::Answer call(const std::string& command, framework::Json args = framework::Json::object(),
                           const std::string& window = "main") {
        return runner_->invoke_and_wait(window, command, std::move(args));
    }
    // The answer of a call that must succeed.
    framework::Json ok(const std::string& command, framework::Json args = framework::Json::object()) {
        auto answer = call(command, std::move(args));
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value; the test
        // goes on with whatever was answered.
        EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
        return answer.value;
    }
    // The error text of a call that must fail.
    std::string error(const std::string& command, framework::Json args = framework::Json::object()) {
        auto answer = call(command, std::move(args));
        EXPECT_FALSE(answer.ok) << command << " answered " << answer.value.dump();
        // A string is returned without JSON quotes, so tests compare plain text; any other value
        // is dumped and shows up readable in the failed comparison.
        return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
    }

    framework::headless::HeadlessBackend& backend() { return *backend_; }
    framework::headless::HeadlessRunner& runner() { return *runner_; }

private:
    std::shared_ptr<framework::headless::HeadlessBackend> backend_;
    // Declared after the backend, so it is destroyed first.
    std::unique_ptr<framework::headless::HeadlessRunner> runner_;
};

}  // namespace services_test
