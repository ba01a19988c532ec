/*
 * Accepts one connection at a time on a Unix socket, reads it to the end of the stream and gives
 * the decoded message to a callback. start() makes the descriptors, and the constructor starts the
 * thread that runs serve(); from then on that thread alone replaces listen_fd_ and bound_. The
 * destructor wakes the thread through an eventfd and joins it before it closes the descriptors. An
 * inotify watch on the folder tells the thread when to compare the file at the path with the one
 * it bound.
 */
#include "handover_listener.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "framework/log.hpp"
#include "instance_files.hpp"

namespace framework::services {

namespace {

constexpr const char* kTarget = "framework::single_instance";
constexpr int kReadTimeoutSeconds = 2;

// The kernel supplies the peer's credentials, so they do not depend on anything the sender writes.
// A failed query counts as another user.
bool same_user(int connection) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == geteuid();
}

// A socket bound and listening at the path, or -1 with errno set.
int listen_at(const std::filesystem::path& socket, const sockaddr_un& address) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // bind fails with EADDRINUSE while a file stands at the path, even a socket nobody listens on,
    // so the name is cleared first.
    unlink(socket.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(sockaddr_un)) != 0 || listen(fd, 8) != 0) {
        // close may overwrite errno, which the callers report.
        int cause = errno;
        close(fd);
        errno = cause;
        return -1;
    }
    return fd;
}

// Which socket file stands at the path: its device and inode, or none.
std::optional<std::pair<dev_t, ino_t>> socket_at(const std::filesystem::path& socket) {
    // lstat does not follow links, so a link put at the path counts as no socket, even when it
    // leads to one.
    struct stat info {};
    if (lstat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

}  // namespace

Result<std::unique_ptr<HandoverListener>> HandoverListener::start(std::filesystem::path socket, Receive receive) {
    auto address = socket_address(socket);
    if (!address) return address.error();
    int listen_fd = listen_at(socket, *address);
    if (listen_fd < 0) return make_error("failed to listen on " + socket.string() + ": " + std::strerror(errno));
    int stop_fd = eventfd(0, EFD_CLOEXEC);
    if (stop_fd < 0) {
        // The text is taken before close and unlink, which may change errno.
        std::string cause = std::strerror(errno);
        close(listen_fd);
        unlink(socket.c_str());
        return make_error("failed to create the instance listener: " + cause);
    }
    // Without the watch the instance still listens; only a removed socket stays removed.
    constexpr uint32_t kSocketGone = IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    int watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_fd >= 0 && inotify_add_watch(watch_fd, socket.parent_path().c_str(), kSocketGone) < 0) {
        int cause = errno;
        close(watch_fd);
        watch_fd = -1;
        errno = cause;
    }
    if (watch_fd < 0) log::warn(kTarget, "cannot watch {}: {}", socket.parent_path().string(), std::strerror(errno));
    return std::unique_ptr<HandoverListener>(
        new HandoverListener(std::move(socket), listen_fd, stop_fd, watch_fd, std::move(receive)));
}

// bound_ is looked up through the member, because the parameter has been moved from by then;
// socket_ is declared first and so is set first. The thread starts in the body, once the members
// that serve() uses are set.
HandoverListener::HandoverListener(std::filesystem::path socket, int listen_fd, int stop_fd, int watch_fd,
                                   Receive receive)
    : socket_(std::move(socket)), listen_fd_(listen_fd), stop_fd_(stop_fd), watch_fd_(watch_fd),
      bound_(socket_at(socket_)), receive_(std::move(receive)) {
    thread_ = std::thread([this] { serve(); });
}

HandoverListener::~HandoverListener() {
    uint64_t one = 1;
    // serve() never reads this counter, so stop_fd_ stays readable: a thread busy with a
    // connection still sees the stop at its next poll.
    [[maybe_unused]] auto written = write(stop_fd_, &one, sizeof(one));
    // The thread uses the descriptors until it returns. Closing them earlier could leave it
    // polling a number that has been given to another file.
    thread_.join();
    close(listen_fd_);
    close(stop_fd_);
    if (watch_fd_ >= 0) close(watch_fd_);
    unlink(socket_.c_str());
}

void HandoverListener::listen_again_if_removed() {
    // Every event of the folder is read; only whether our socket is still at its name counts.
    char events[4096];
    // The watch is non-blocking, so read fails and ends the loop once the queue is empty; a
    // blocking one would hang the thread here.
    while (read(watch_fd_, events, sizeof(events)) > 0) {
    }
    // Device and inode tell our socket from another made under the same name. Events of unrelated
    // files in the folder end here.
    if (socket_at(socket_) == bound_) return;
    auto address = socket_address(socket_);
    int fd = address ? listen_at(socket_, *address) : -1;
    if (fd < 0) {
        log::error(kTarget, "the instance socket {} was removed and cannot be made again: {}", socket_.string(),
                   std::strerror(errno));
        return;
    }
    // The old socket is closed only after the new one listens, so the failure path above leaves
    // serve() with a valid descriptor.
    close(listen_fd_);
    listen_fd_ = fd;
    bound_ = socket_at(socket_);
    log::warn(kTarget, "the instance socket {} was removed or replaced; listening there again", socket_.string());
}

void HandoverListener::serve() {
    for (;;) {
        pollfd watched[3] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}, {watch_fd_, POLLIN, 0}};
        // Without a watch the third entry is left out by the count.
        if (poll(watched, watch_fd_ >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            log::error(kTarget, "instance listener stopped: {}", std::strerror(errno));
            return;
        }
        // The stop is looked at before new connections, so waiting launches cannot hold up the
        // destructor beyond the one being served.
        if (watched[1].revents != 0) return;
        if (watch_fd_ >= 0 && watched[2].revents != 0) {
            // The listening socket may have changed: poll it afresh.
            listen_again_if_removed();
            continue;
        }
        if ((watched[0].revents & POLLIN) == 0) continue;
        int connection = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        serve_one(connection);
        close(connection);
    }
}

void HandoverListener::serve_one(int connection) {
    if (!same_user(connection)) {
        log::warn(kTarget, "refused an instance hand-over from another user");
        return;
    }
    // A sender that stalls must not hold up the next launch for long.
    timeval timeout{kReadTimeoutSeconds, 0};
    // When the time runs out, recv fails with EAGAIN and the partial text is dropped without
    // reaching receive_.
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
        // The message carries no length: the sender marks its end by shutting down its writing
        // side.
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            log::warn(kTarget, "dropped an incomplete instance hand-over: {}", std::strerror(errno));
            return;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // Checked after each chunk, so the text exceeds the limit by at most one buffer before it
        // is dropped.
        if (text.size() > kMaxHandoverBytes) {
            log::warn(kTarget, "dropped an instance hand-over longer than {} bytes", kMaxHandoverBytes);
            return;
        }
    }
    // The callback runs on this listener thread, and the confirmation waits until it returns.
    receive_(decode_handover(text));
    // Tells the sender that its message arrived, so it can end.
    const char received = '1';
    // The sender may have stopped waiting and closed its end; MSG_NOSIGNAL keeps that from raising
    // SIGPIPE, which would by default end the application.
    send(connection, &received, 1, MSG_NOSIGNAL);
}

}  // namespace framework::services
