#pragma once
// The commands that change the trigger of a dictation action. Applying a trigger keeps the
// binding list, the shortcuts registered with the global-shortcut service and the keyboard
// hook listener in step, all under the binding lock; a failure leaves the list as it was and
// registers again whatever this apply had unregistered.
#include <string>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/result.hpp"
#include "hotkey_state.hpp"

namespace app_lib::hotkey {

framework::Result<void> set_recording_trigger(const framework::ApplicationHandle& app, HotkeyState& state,
                                              const std::string& recording_trigger, const std::string& shortcut);
framework::Result<void> set_action_trigger(const framework::ApplicationHandle& app, HotkeyState& state,
                                           const std::string& action_id, const std::string& recording_trigger,
                                           const std::string& shortcut);

framework::Result<void> apply_recording_trigger(const framework::ApplicationHandle& app, HotkeyState& state,
                                                HotkeyAction action, const RecordingTrigger& trigger);

// For the action "recording": true when `binding` (a formatted-recording binding that
// conflicts with the new trigger) is to be removed; its registered text is then added to
// `to_unregister`.
bool evict_conflicting_binding(const HotkeyBinding& binding, const RecordingTrigger& new_trigger,
                               std::vector<std::string>& to_unregister);

}  // namespace app_lib::hotkey
