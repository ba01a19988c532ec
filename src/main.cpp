// The process entry: wires the real backends and runs the application.
#include <cstdlib>
#include <iostream>

#include "context/application_context.hpp"
#include "framework/qt/qt_backend.hpp"
#include "lib.hpp"

namespace {

framework::AppConfig program_context() {
    framework::AppConfig config = app_lib::context::build_application_context(app_lib::context::embedded_web_assets());
    // Development: pages come from the web UI's dev server instead of the embedded assets.
    if (const char* dev_url = std::getenv("ZARN_DEV_URL"); dev_url && *dev_url) config.dev_url = dev_url;
    return config;
}

}  // namespace

int main(int argc, char** argv) {
    auto backend = framework::qt::QtBackend::create(argc, argv);
    if (!backend) {
        std::cerr << "running the application failed: " << backend.error_text() << std::endl;
        return app_lib::kStartupFailureExitCode;
    }
    return app_lib::run(app_lib::program_options(*backend, program_context));
}
