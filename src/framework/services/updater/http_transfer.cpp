/*
 * Fetches small answers into memory and streams downloads into an open file through libcurl. Both
 * transfers start from new_handle, which sets the rules they share, then add their own sink and
 * limits and block in easy_perform. libcurl calls back into the sink with data and progress; a
 * callback that stops the transfer records why in the sink, and the caller reads that record
 * before libcurl's own code. The address check is separate: the transfers do not run it, so it has
 * to be called before them.
 */
#include "http_transfer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "curl_library.hpp"

namespace framework::updater {
namespace {

// The download gives up when less than one byte a second arrives for this long.
constexpr long kStallSeconds = 60;
constexpr long kConnectSeconds = 30;

// A transfer's handle, which remembers the library that made it.
struct CurlDeleter {
    const CurlLibrary* curl = nullptr;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// Makes a handle with the settings common to both transfers. The library is opened here if it was
// not yet, so a missing libcurl shows up as this function's error.
Result<CurlHandle> new_handle(const std::string& url) {
    auto curl = curl_library();
    if (!curl) return curl.error();
    const CurlLibrary& c = **curl;
    CurlHandle handle(c.easy_init(), CurlDeleter{*curl});
    if (!handle) return make_error("libcurl could not start a transfer");
    // libcurl copies string options, so the URL need not outlive this call.
    c.easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    c.easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may lead to a content host, never down to plain http.
    c.easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
    c.easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    c.easy_setopt(handle.get(), CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a process with
    // several threads.
    c.easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    c.easy_setopt(handle.get(), CURLOPT_USERAGENT, "zarn-voice-updater");
    return handle;
}

struct MemorySink {
    std::string body;
    size_t max_bytes = 0;
    bool too_large = false;
};

// Returning a count other than the one received makes libcurl abort, which is how the limit ends
// the transfer. With a limit of 10 and 8 bytes held, a chunk of 3 is refused whole; a chunk of 2
// still fits.
size_t write_to_memory(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<MemorySink*>(user);
    size_t bytes = size * count;
    if (sink->body.size() + bytes > sink->max_bytes) {
        sink->too_large = true;
        return 0;
    }
    sink->body.append(data, bytes);
    return bytes;
}

// The state that the two callbacks and download_to_file share during one download. It borrows the
// library, handle, descriptor and progress, and closes none of them. The clock starts when the
// sink is made, so time spent connecting counts towards the bounds.
struct FileSink {
    const CurlLibrary* curl = nullptr;
    CURL* handle = nullptr;
    int fd = -1;
    const DownloadProgress* progress = nullptr;
    uint64_t max_bytes = 0;
    DownloadBounds bounds;
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    bool started = false;
    bool too_large = false;
    uint64_t written = 0;
    int write_errno = 0;
    std::optional<std::string> out_of_bounds;  // why the pace check stopped the transfer
};

// libcurl calls this often while data flows, and about once a second while none does.
int check_pace(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* sink = static_cast<FileSink*>(user);
    const auto ran = std::chrono::steady_clock::now() - sink->began;
    if (ran >= sink->bounds.longest) {
        sink->out_of_bounds = fmt::format("The update download was stopped: it did not finish within {} seconds",
                                          sink->bounds.longest.count());
        return 1;
    }
    // Too early to judge the average: a slow start is tolerated until `judged_after` has passed,
    // though the overall time limit above already applies.
    if (ran < sink->bounds.judged_after) return 0;
    const double seconds = std::chrono::duration<double>(ran).count();
    // Compares the bytes written with what the slowest average allows for the elapsed time. At
    // 1000 bytes a second, 30 seconds demand 30000 bytes; with 29999 the transfer is stopped by
    // the nonzero return.
    if (static_cast<double>(sink->written) >= static_cast<double>(sink->bounds.slowest_average) * seconds) return 0;
    sink->out_of_bounds = fmt::format(
        "The update download was stopped as too slow: {} bytes arrived in {:.0f} seconds, fewer than the {} bytes a "
        "second it must average",
        sink->written, seconds, sink->bounds.slowest_average);
    return 1;
}

// libcurl gives -1 when the server announced no length. That becomes an empty optional, which
// keeps it distinct from an announced length of 0.
std::optional<uint64_t> announced_length(const CurlLibrary& curl, CURL* handle) {
    curl_off_t length = -1;
    if (curl.easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(length);
}

// Runs the `started` callback at most once. It is called from the first body chunk, when the
// headers are already in and the length is known, or after a successful transfer that had no body.
void announce_start(FileSink& sink) {
    if (sink.started) return;
    sink.started = true;
    if (sink.progress->started) sink.progress->started(announced_length(*sink.curl, sink.handle));
}

size_t write_to_file(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<FileSink*>(user);
    announce_start(*sink);
    // The limit is tested by subtraction because adding could overflow. The difference cannot
    // wrap: `written` grows only by chunks that passed the test, so it never exceeds `max_bytes`.
    size_t bytes = size * count;
    // An endless or oversized answer is cut off here rather than left to fill the disk.
    if (bytes > sink->max_bytes - sink->written) {
        sink->too_large = true;
        return 0;
    }
    size_t done = 0;
    // One write may take only part of the chunk: if 10000 of 16384 bytes are accepted, the next
    // round writes the other 6384 from offset 10000. An interrupted write is simply tried again.
    while (done < bytes) {
        ssize_t wrote = ::write(sink->fd, data + done, bytes - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            sink->write_errno = errno;
            return 0;
        }
        done += static_cast<size_t>(wrote);
    }
    // Counted only when the whole chunk is in the file. After a failed write the file may
    // therefore hold more bytes than `written` says.
    sink->written += bytes;
    if (sink->progress->chunk) sink->progress->chunk(bytes);
    return bytes;
}

// 127.0.0.0/8, ::1, or ::ffff:127.x.y.z, written as an address (curl keeps IPv6 in brackets).
bool is_loopback_literal(std::string host) {
    // "[::1]" becomes "::1", the form inet_pton reads.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
    // In a mapped address the IPv4 part fills bytes 12 to 15, so byte 12 is its first octet.
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

Error larger_than_limit(uint64_t max_bytes) {
    return make_error(fmt::format("The update download is larger than the limit of {} bytes", max_bytes));
}

}  // namespace

Result<void> check_transfer_address(const std::string& url) {
    auto curl = curl_library();
    if (!curl) return curl.error();
    const CurlLibrary& c = **curl;
    auto url_cleanup = [&c](CURLU* parsed) { c.url_cleanup(parsed); };
    std::unique_ptr<CURLU, decltype(url_cleanup)> parsed(c.url(), url_cleanup);
    // With no flags set, libcurl does not guess a scheme, so an address without one is refused
    // here.
    if (!parsed || c.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return make_error(fmt::format("The update address \"{}\" is not a valid URL", url));
    }
    // Both start as null so that a part libcurl cannot supply reads as empty text below. The texts
    // are copied before libcurl's own strings are freed.
    char* scheme = nullptr;
    char* host = nullptr;
    c.url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
    c.url_get(parsed.get(), CURLUPART_HOST, &host, 0);
    std::string scheme_text = scheme ? scheme : "";
    std::string host_text = host ? host : "";
    c.free(scheme);
    c.free(host);
    if (scheme_text == "https") return {};
    if (scheme_text == "http" && is_loopback_literal(host_text)) return {};
    if (scheme_text == "http") {
        return make_error(fmt::format("Refusing to fetch the update over plain http from {}", host_text));
    }
    return make_error(fmt::format("The update address \"{}\" is neither https nor http", url));
}

Result<HttpAnswer> http_get(const std::string& url, std::chrono::milliseconds timeout, size_t max_bytes) {
    auto made = new_handle(url);
    if (!made) return made.error();
    CurlHandle handle = std::move(*made);
    const CurlLibrary& c = *handle.get_deleter().curl;
    MemorySink sink{.max_bytes = max_bytes};
    c.easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, write_to_memory);
    c.easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
    // This limits the whole request, including connecting and following redirects.
    c.easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    CURLcode code = c.easy_perform(handle.get());
    // Checked before the code, because libcurl reports the refused chunk only as a general write
    // error.
    if (sink.too_large) return make_error(fmt::format("the answer is larger than {} bytes", max_bytes));
    if (code != CURLE_OK) return make_error(c.easy_strerror(code));
    HttpAnswer answer;
    c.easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(sink.body);
    return answer;
}

Result<uint64_t> download_to_file(const std::string& url, int fd, uint64_t max_bytes, const DownloadBounds& bounds,
                                  const DownloadProgress& progress) {
    auto made = new_handle(url);
    if (!made) return made.error();
    CurlHandle handle = std::move(*made);
    const CurlLibrary& c = *handle.get_deleter().curl;
    // The sink stays on this stack frame while easy_perform blocks, so the raw pointers given to
    // the callbacks remain valid throughout.
    FileSink sink{.curl = &c, .handle = handle.get(), .fd = fd, .progress = &progress, .max_bytes = max_bytes,
                  .bounds = bounds};
    c.easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, write_to_file);
    c.easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
    c.easy_setopt(handle.get(), CURLOPT_XFERINFOFUNCTION, check_pace);
    c.easy_setopt(handle.get(), CURLOPT_XFERINFODATA, &sink);
    // libcurl calls check_pace only while its progress reporting is switched on.
    c.easy_setopt(handle.get(), CURLOPT_NOPROGRESS, 0L);
    // Makes a status of 400 or above fail the transfer, so that an error page does not end up in
    // the file as if it were the update.
    c.easy_setopt(handle.get(), CURLOPT_FAILONERROR, 1L);
    // An announced length above the limit is refused before any byte is written.
    c.easy_setopt(handle.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    // These two lines catch a connection that has gone silent, even where the average is still
    // good thanks to a fast start.
    c.easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    c.easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    CURLcode code = c.easy_perform(handle.get());
    std::optional<uint64_t> length = announced_length(c, handle.get());
    // The reasons recorded by the callbacks come first: libcurl knows only that a callback
    // aborted, so its code would give a vaguer message.
    if (sink.out_of_bounds) return make_error(*sink.out_of_bounds);
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) return larger_than_limit(max_bytes);
    if (sink.write_errno != 0) {
        return make_error(fmt::format("Cannot write the downloaded update: {}", std::strerror(sink.write_errno)));
    }
    // Catches a short body even when libcurl reports success. With 1000 bytes announced and 600
    // written, the error says it stopped after 600 of 1000 bytes.
    if (code == CURLE_PARTIAL_FILE || (code == CURLE_OK && length && sink.written != *length)) {
        return make_error(fmt::format("The download stopped after {} of {} bytes", sink.written,
                                      length ? std::to_string(*length) : std::string("the announced")));
    }
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        c.easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
        return make_error(fmt::format("The update download failed with HTTP status {}", status));
    }
    if (code != CURLE_OK) return make_error(fmt::format("The update download failed: {}", c.easy_strerror(code)));
    announce_start(sink);  // an empty body never reached the write callback
    return sink.written;
}

}  // namespace framework::updater
