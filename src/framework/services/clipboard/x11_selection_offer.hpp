#pragma once
// Owns the X11 CLIPBOARD selection for one paste on a connection and a thread of its own, so
// we see when the target program fetches the text and serve it even while the event loop is
// busy. It serves until another client takes the selection (the restore does).
#include <string>

#include "clipboard.hpp"

namespace framework {

// Claims the selection with `text` (UTF-8) on the display named by DISPLAY.
PasteOfferResult offer_text_on_x11_selection(const std::string& text);

}  // namespace framework
