/*
 * Connects to a Unix socket, checks who listens there and sends one text. The order in
 * send_handover matters: nothing is written before the user check, and writing is shut down before
 * the wait for the reply, because the listener reads to the end of the stream before it answers. A
 * failure after the check gives Unconfirmed, since part or all of the text may have arrived.
 */
#include "handover_sender.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "instance_files.hpp"

namespace framework::services {

namespace {

constexpr int kConfirmationTimeoutMs = 5000;

// Each try opens a new socket, because the state of one whose connect failed is unspecified.
int connect_once(const sockaddr_un& address) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // The socket may take only part of the text, so the next round goes on from what was sent.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        ssize_t done = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<std::size_t>(done);
    }
    return true;
}

// The credentials the listener had when it began to listen, as the system recorded them.
bool listener_is_this_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) && peer.uid == geteuid();
}

bool confirmed(int fd) {
    pollfd watched{fd, POLLIN, 0};
    // A listener that drops the message closes the connection, which wakes poll early; recv then
    // yields no byte and the result is false.
    if (poll(&watched, 1, kConfirmationTimeoutMs) <= 0) return false;
    char reply = 0;
    return recv(fd, &reply, 1, 0) == 1 && reply == '1';
}

}  // namespace

HandoverOutcome send_handover(const std::filesystem::path& socket, const std::string& text,
                              std::chrono::milliseconds patience) {
    auto address = socket_address(socket);
    if (!address) return HandoverOutcome::NoListener;
    auto give_up = std::chrono::steady_clock::now() + patience;
    // The first try comes before the deadline is looked at, so a patience of 0 still makes one
    // attempt.
    int fd = connect_once(*address);
    while (fd < 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fd = connect_once(*address);
    }
    if (fd < 0) return HandoverOutcome::NoListener;
    if (!listener_is_this_user(fd)) {
        close(fd);
        return HandoverOutcome::OtherUser;
    }
    bool delivered = send_all(fd, text) && shutdown(fd, SHUT_WR) == 0 && confirmed(fd);
    close(fd);
    return delivered ? HandoverOutcome::Delivered : HandoverOutcome::Unconfirmed;
}

}  // namespace framework::services
