#pragma once
// A second launch's side of the hand-over.
#include <chrono>
#include <filesystem>
#include <string>

#include "framework/result.hpp"

namespace framework::services {

enum class HandoverOutcome {
    Delivered,      // the running instance read the message
    Unconfirmed,    // connected and sent, but no confirmation came in time
    NoListener,     // nothing listens on the socket
    OtherUser,      // a process of another user listens there: it was sent nothing
};

// Connects (trying again for up to `patience` while the running instance is still starting
// to listen), makes sure the listener runs as this user (the working folder and arguments are
// this user's business), sends the text and waits briefly for the confirmation.
HandoverOutcome send_handover(const std::filesystem::path& socket, const std::string& text,
                              std::chrono::milliseconds patience);

}  // namespace framework::services
