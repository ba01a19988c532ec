/*
 * Joins the working directory and arguments with bars for the sender and splits them again for the
 * listener, so the two functions must change together.
 */
#include "handover_message.hpp"

namespace framework::services {

std::string encode_handover(const std::string& cwd, const std::vector<std::string>& args) {
    std::string text = cwd + "|";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) text += '|';
        text += args[i];
    }
    return text;
}

Handover decode_handover(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = text.find('|', start);
        // Empty pieces are kept: "/tmp|app||x" gives the directory "/tmp" and three arguments, the
        // second one empty.
        pieces.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    Handover handover;
    // The loop adds at least one piece, even for empty text, so front() and begin() + 1 are valid.
    handover.cwd = std::move(pieces.front());
    handover.args.assign(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
    return handover;
}

}  // namespace framework::services
