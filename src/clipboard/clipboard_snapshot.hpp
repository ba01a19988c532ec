#pragma once
// The four clipboard operations of a paste and a copy: snapshot, paste write, plain copy and
// restore. None keeps state between calls; the paste serialises its own sequence.
#include <memory>
#include <string>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/result.hpp"
#include "framework/services/clipboard/clipboard.hpp"

namespace app_lib::clipboard {

using ClipboardSnapshot = framework::ClipboardContents;

// Targets never taken into a snapshot: the selection protocol's own targets, which describe
// the clipboard rather than hold data, and Qt's in-process image, which it makes again from
// the image formats kept beside it.
const std::vector<std::string>& formats_left_out_of_snapshots();

framework::Result<ClipboardSnapshot> take_clipboard_snapshot(framework::Clipboard& clipboard);

struct PasteTextWrite {
    std::shared_ptr<framework::PasteOffer> offer;  // set on success
    std::string error;                             // set on failure
    bool clipboard_changed = false;                // the failure came after the clipboard was given up
};

PasteTextWrite write_paste_text_to_clipboard(framework::Clipboard& clipboard, const std::string& text);

// Replaces the clipboard with the text and leaves it there.
framework::Result<void> copy_text_to_clipboard(framework::Clipboard& clipboard, const std::string& text);
// The same on the application's clipboard service ("Failed to open clipboard" without one).
framework::Result<void> copy_text_to_clipboard(const framework::ApplicationHandle& app, const std::string& text);

// Puts the saved formats back; a format that cannot be set is logged and left out. After a
// paste (`paste` given), only while the paste's text is still on the clipboard: a later copy
// is never overwritten, and the restore then answers success with nothing written.
framework::Result<void> restore_clipboard_snapshot(framework::Clipboard& clipboard, ClipboardSnapshot snapshot,
                                                   framework::PasteOffer* paste = nullptr);

}  // namespace app_lib::clipboard
