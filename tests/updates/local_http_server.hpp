#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: each path answers what the
// test scripted (status, body, a delay, a body cut short of its announced length, or one whose
// length is not announced), and every request path is recorded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updates_test {

struct ScriptedAnswer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
    size_t cut_short_by = 0;  // announce the full length, send this many bytes fewer
    bool unannounced_length = false;  // no Content-Length: the body ends when the connection does
    // Sends the body one byte at a time with this pause between bytes, for at most kLongestTrickle
    // (then the connection ends, so that a client that never gives up fails rather than hangs).
    std::chrono::milliseconds trickle{0};
};

inline constexpr std::chrono::seconds kLongestTrickle{20};

class LocalHttpServer {
public:
    LocalHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalHttpServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
        for (std::thread& connection : connections_) connection.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void answer(const std::string& path, ScriptedAnswer scripted) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(scripted);
    }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            connections_.emplace_back([this, client] { reply(client); });
        }
    }

    void reply(int client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
        }
        size_t path_start = request.find(' ') + 1;
        std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
        ScriptedAnswer scripted{.status = 404};
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(path);
            if (auto found = answers_.find(path); found != answers_.end()) scripted = found->second;
        }
        std::this_thread::sleep_for(scripted.delay);
        std::string head = "HTTP/1.1 " + std::to_string(scripted.status) + " Scripted\r\nConnection: close\r\n";
        if (scripted.status != 204 && !scripted.unannounced_length) {
            head += "Content-Length: " + std::to_string(scripted.body.size()) + "\r\n";
        }
        head += "\r\n";
        std::string sent = head + scripted.body.substr(0, scripted.body.size() - scripted.cut_short_by);
        const auto trickle_ends = std::chrono::steady_clock::now() + kLongestTrickle;
        for (size_t done = 0; done < sent.size() && !stopping_;) {
            const bool trickled = scripted.trickle.count() > 0;
            const bool trickling = trickled && done >= head.size();
            if (trickling && std::chrono::steady_clock::now() > trickle_ends) break;
            // The head goes at once; a trickled body a byte at a time.
            const size_t chunk = trickling ? 1 : (trickled ? head.size() : sent.size()) - done;
            ssize_t wrote = ::send(client, sent.data() + done, chunk, MSG_NOSIGNAL);
            if (wrote <= 0) break;
            done += static_cast<size_t>(wrote);
            if (trickling) std::this_thread::sleep_for(scripted.trickle);
        }
        ::close(client);
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<std::thread> connections_;
    mutable std::mutex mutex_;
    std::map<std::string, ScriptedAnswer> answers_;
    std::vector<std::string> requests_;
};

}  // namespace updates_test
