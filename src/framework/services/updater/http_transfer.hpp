#pragma once
// The update service's HTTP transfers, made with libcurl: a small GET whose answer is kept in
// memory (the feed), and a download streamed into an open file with progress callbacks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/app_config.hpp"
#include "framework/result.hpp"

namespace framework::updater {

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// Answers any HTTP status; fails on transport errors, a timeout, or a body above `max_bytes`.
Result<HttpAnswer> http_get(const std::string& url, std::chrono::milliseconds timeout, size_t max_bytes);

struct DownloadProgress {
    // Once, when the answer's headers are in: the announced length, if any.
    std::function<void(std::optional<uint64_t>)> started;
    // For every chunk written.
    std::function<void(uint64_t)> chunk;
};

// Streams the answer's body into `fd`. A status outside 200-299, a transport error, a body
// that ends before its announced length, one (announced or received) above `max_bytes`, or a
// transfer past its `bounds` (too long, or too slow on average) fails. Answers the number of
// bytes written.
Result<uint64_t> download_to_file(const std::string& url, int fd, uint64_t max_bytes, const DownloadBounds& bounds,
                                  const DownloadProgress& progress);

// Only https, or http to a loopback address literal (the tests' local feed), may carry code to
// us. A host name never counts as loopback: what it resolves to is not ours to decide.
Result<void> check_transfer_address(const std::string& url);

}  // namespace framework::updater
