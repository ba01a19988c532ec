#pragma once
// Who may sweep the recordings folder (the leftovers at start, the files of a gone page's
// dictation): only the copy that holds the data folder's instance lock. Any other copy on the
// same folder could be recording into the very files a sweep would take for leftovers.
#include "framework/app_handle.hpp"

namespace app_lib {

bool holds_recordings_folder(const framework::ApplicationHandle& app);

}  // namespace app_lib
