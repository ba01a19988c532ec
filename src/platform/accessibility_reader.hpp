#pragma once
// What the accessibility interface tells about the focused element and about a program's
// window. Every query is best effort and bounded in time: nothing means it could not be read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct FocusedText {
    // The element's text from its start, at most the read limit in the program's text units
    // ("" when it could not be read).
    std::string document;
    // The text from the start up to the start of the selection (or the caret when nothing is
    // selected), under the same limit; nothing when it could not be read.
    std::optional<std::string> before_selection;
};

struct FocusedElement {
    bool has_text = false;           // offers its text for reading
    bool has_editable_text = false;  // its text can be edited
    bool is_password = false;
    // Read only for an element that offers its text, has a caret and is no password field.
    std::optional<FocusedText> text;
};

class AccessibilityReader {
public:
    virtual ~AccessibilityReader() = default;
    // The element with the keyboard focus, its text read up to `read_limit` units (0: its
    // text is not read at all).
    virtual std::optional<FocusedElement> focused_element(std::size_t read_limit) = 0;
    // The text of the first text entry, in tree order, of the active window of the program
    // with that process id (a browser's address bar).
    virtual std::optional<std::string> first_entry_text(uint32_t process_id) = 0;
};

}  // namespace platform
