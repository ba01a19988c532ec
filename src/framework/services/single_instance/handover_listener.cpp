#include "handover_listener.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/log.hpp"
#include "instance_files.hpp"

namespace framework::services {

namespace {

constexpr const char* kTarget = "framework::single_instance";
constexpr int kReadTimeoutSeconds = 2;

bool same_user(int connection) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == geteuid();
}

}  // namespace

Result<std::unique_ptr<HandoverListener>> HandoverListener::start(std::filesystem::path socket, Receive receive) {
    auto address = socket_address(socket);
    if (!address) return address.error();
    int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd < 0) return make_error(std::string("failed to create the instance socket: ") + std::strerror(errno));
    unlink(socket.c_str());
    if (bind(listen_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0 ||
        listen(listen_fd, 8) != 0) {
        std::string cause = std::strerror(errno);
        close(listen_fd);
        return make_error("failed to listen on " + socket.string() + ": " + cause);
    }
    int stop_fd = eventfd(0, EFD_CLOEXEC);
    if (stop_fd < 0) {
        std::string cause = std::strerror(errno);
        close(listen_fd);
        unlink(socket.c_str());
        return make_error("failed to create the instance listener: " + cause);
    }
    return std::unique_ptr<HandoverListener>(
        new HandoverListener(std::move(socket), listen_fd, stop_fd, std::move(receive)));
}

HandoverListener::HandoverListener(std::filesystem::path socket, int listen_fd, int stop_fd, Receive receive)
    : socket_(std::move(socket)), listen_fd_(listen_fd), stop_fd_(stop_fd), receive_(std::move(receive)) {
    thread_ = std::thread([this] { serve(); });
}

HandoverListener::~HandoverListener() {
    uint64_t one = 1;
    [[maybe_unused]] auto written = write(stop_fd_, &one, sizeof(one));
    thread_.join();
    close(listen_fd_);
    close(stop_fd_);
    unlink(socket_.c_str());
}

void HandoverListener::serve() {
    for (;;) {
        pollfd watched[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            log::error(kTarget, "instance listener stopped: {}", std::strerror(errno));
            return;
        }
        if (watched[1].revents != 0) return;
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
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            log::warn(kTarget, "dropped an incomplete instance hand-over: {}", std::strerror(errno));
            return;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kMaxHandoverBytes) {
            log::warn(kTarget, "dropped an instance hand-over longer than {} bytes", kMaxHandoverBytes);
            return;
        }
    }
    receive_(decode_handover(text));
    // Tells the sender that its message arrived, so it can end.
    const char received = '1';
    send(connection, &received, 1, MSG_NOSIGNAL);
}

}  // namespace framework::services
