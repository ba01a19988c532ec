// Every key typed anywhere on the desktop waits for the keyboard-hook handlers, and every
// shortcut press for the debounce: these measure what one key costs them.
#include <benchmark/benchmark.h>

#include "escape_cancel.hpp"
#include "hotkey/hook_triggers.hpp"
#include "hotkey/shortcut_handler.hpp"

using namespace app_lib::hotkey;

namespace {

ModifierHookContext context_with(std::vector<HotkeyBinding> bindings) {
    auto list = std::make_shared<HotkeyState::Bindings>(std::move(bindings));
    return {std::weak_ptr<framework::AppCore>(), list, std::make_shared<Poisonable<HotkeyHookState>>()};
}

const std::vector<HotkeyBinding> kTypicalBindings = {
    {RecordingTrigger::of(TriggerKind::RightControl), HotkeyAction::Recording},
    {RecordingTrigger::shortcut_text("Left Ctrl+Left Shift+F"), HotkeyAction::RecordingFormatted},
};

// An ordinary letter typed while the listener runs: copy, compare and one shortcut parse.
void BM_HookHandlerOrdinaryKey(benchmark::State& state) {
    auto context = context_with(kTypicalBindings);
    for (auto _ : state) {
        benchmark::DoNotOptimize(handle_hotkey_key_event(context, {'A', 30, true, false}));
        benchmark::DoNotOptimize(handle_hotkey_key_event(context, {'A', 30, false, false}));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_HookHandlerOrdinaryKey);

// A modifier key: the press-edge path.
void BM_HookHandlerModifierKey(benchmark::State& state) {
    auto context = context_with(kTypicalBindings);
    for (auto _ : state) {
        benchmark::DoNotOptimize(handle_hotkey_key_event(context, {162, 29, true, false}));
        benchmark::DoNotOptimize(handle_hotkey_key_event(context, {162, 29, false, false}));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_HookHandlerModifierKey);

// The Escape handler with the feature off: what every key pays for it.
void BM_EscapeHandlerDisabled(benchmark::State& state) {
    app_lib::escape_cancel::EscapeCancel escape(std::make_shared<app_lib::keyboard_hook::KeyboardHook>());
    for (auto _ : state) benchmark::DoNotOptimize(escape.handle_escape_key({'A', 30, true, false}));
}
BENCHMARK(BM_EscapeHandlerDisabled);

// The debounce decision of a shortcut press (without the log line of a dropped press).
void BM_ShortcutDebounce(benchmark::State& state) {
    framework::global_shortcut::KeyTime key_time = 0;
    ShortcutDebounce debounce;
    for (auto _ : state) benchmark::DoNotOptimize(debounce.record_press(key_time += 500));
}
BENCHMARK(BM_ShortcutDebounce);

}  // namespace

BENCHMARK_MAIN();
