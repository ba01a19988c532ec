#pragma once
// Suspending the recording triggers while the user records a new hotkey: the grabs of the
// global-shortcut service and the Windows keys the hook holds back are released, so the
// recording sees every key as it was pressed, and no trigger fires. Resuming takes back
// exactly what the bindings hold by then, including any change saved meanwhile.
#include "framework/app_handle.hpp"
#include "framework/result.hpp"
#include "hotkey_state.hpp"

namespace app_lib::hotkey {

// Setting the state it is already in does nothing. A grab that another program took
// meanwhile is logged and left out, as at start-up.
framework::Result<void> set_triggers_suspended(const framework::ApplicationHandle& app, HotkeyState& state,
                                               bool suspended);

}  // namespace app_lib::hotkey
