// A program that starts the single-instance service the way the application does, for the
// tests that need a second process:
//   single_instance_launch <identifier> second        exit 0 when it handed over, 3 when it started
//   single_instance_launch <identifier> hold          start, print "ready", wait to be killed
//   single_instance_launch <socket> send-as <uid>     as that user, send a hand-over to the socket
//                                                     directly; exit with the outcome's number
//   single_instance_launch <socket> write-as <uid>    as that user, write a hand-over into the socket
//                                                     without any check; exit 0 when it was confirmed
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/builder.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/services/single_instance/handover_sender.hpp"
#include "framework/services/single_instance/instance_files.hpp"
#include "framework/services/single_instance/single_instance_service.hpp"

using namespace framework;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string mode = argv[2];
    if (mode == "send-as" && argc == 4) {
        auto uid = static_cast<uid_t>(std::stoul(argv[3]));
        if (setgid(uid) != 0 || setuid(uid) != 0) return 90;
        return static_cast<int>(services::send_handover(argv[1], "/elsewhere|intruder", std::chrono::milliseconds(500)));
    }
    if (mode == "write-as" && argc == 4) {
        auto uid = static_cast<uid_t>(std::stoul(argv[3]));
        if (setgid(uid) != 0 || setuid(uid) != 0) return 90;
        auto address = services::socket_address(argv[1]);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (!address || fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0) return 91;
        // The listener may hang up before the text is written: that is no confirmation either.
        const std::string text = "/elsewhere|intruder";
        if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) return 1;
        shutdown(fd, SHUT_WR);
        char reply = 0;
        return read(fd, &reply, 1) == 1 && reply == '1' ? 0 : 1;
    }
    Builder builder(std::make_shared<headless::HeadlessBackend>());
    builder.plugin(std::make_unique<services::SingleInstanceService>(
        [](const ApplicationHandle&, const std::vector<std::string>&, const std::string&) {}));
    AppConfig config;
    config.identifier = argv[1];
    auto built = builder.build(config);
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error_text().c_str());
        return 101;
    }
    if (!built->has_value()) return 0;
    if (mode == "hold") {
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) pause();
    }
    return 3;
}
