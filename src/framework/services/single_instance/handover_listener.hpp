#pragma once
// The running instance's side of the hand-over: listens on the local socket on a thread of
// its own and passes each complete message on. Only processes of the same user are heard. A
// socket removed from under it (a cleaner of the runtime folder) is made again at once, so
// later launches still find the instance instead of being turned away.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "framework/result.hpp"
#include "handover_message.hpp"

namespace framework::services {

class HandoverListener {
public:
    using Receive = std::function<void(Handover)>;

    // Replaces whatever is left at the path (the caller holds the instance lock, so that can
    // only be the socket of a crashed instance) and starts listening.
    static Result<std::unique_ptr<HandoverListener>> start(std::filesystem::path socket, Receive receive);
    // Stops the thread and removes the socket.
    ~HandoverListener();
    HandoverListener(const HandoverListener&) = delete;
    HandoverListener& operator=(const HandoverListener&) = delete;

private:
    HandoverListener(std::filesystem::path socket, int listen_fd, int stop_fd, int watch_fd, Receive receive);
    void serve();
    void serve_one(int connection);
    // Listens at the path again when the socket there is no longer ours.
    void listen_again_if_removed();

    std::filesystem::path socket_;
    int listen_fd_;
    int stop_fd_;
    int watch_fd_;  // inotify on the socket's folder; -1 when it could not be set up
    std::optional<std::pair<dev_t, ino_t>> bound_;  // the socket file this listener made
    Receive receive_;
    std::thread thread_;
};

// A message longer than this is refused unread (a command line is far shorter).
inline constexpr std::size_t kMaxHandoverBytes = 4 * 1024 * 1024;

}  // namespace framework::services
