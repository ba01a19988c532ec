#pragma once
// The log file: appended to across runs, and never larger than its maximum. Before each
// write, when the file's size plus the record would pass the maximum, the file is deleted
// and a new, empty one of the same name takes its place; only one file is ever kept.
#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "framework/result.hpp"

namespace framework::services {

class FreshStartFileSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens (or creates) the file for appending.
    static Result<std::shared_ptr<FreshStartFileSink>> open(std::filesystem::path path, uint64_t max_size);
    ~FreshStartFileSink() override;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    FreshStartFileSink(std::filesystem::path path, uint64_t max_size, std::FILE* file);
    bool start_afresh();

    std::filesystem::path path_;
    uint64_t max_size_;
    std::FILE* file_;
};

}  // namespace framework::services
