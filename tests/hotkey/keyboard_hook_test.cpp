/*
 * Checks KeyboardHook against a simulated backend that plays the system's part: a test registers
 * handlers, starts the hook, sends keys and reads back whether each was swallowed. Handlers run on
 * the hook's thread with the registry locked, and the tests on order, failure and late
 * registration all follow from that. The others cover the start-up outcome shared by all callers
 * and the swallowed keys collected from several owners.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include "keyboard_hook.hpp"
#include "platform/sim/sim_keyboard_hook.hpp"

using app_lib::keyboard_hook::KeyboardHook;
using platform::KeyEvent;
using platform::sim::SimKeyboardHook;

namespace {

KeyEvent down(uint32_t vk) { return {vk, 0, true, false}; }

// The backend is declared first because the hook is built from it. The test keeps its own pointer
// to send keys and to count runs.
struct Hook {
    std::shared_ptr<SimKeyboardHook> backend = std::make_shared<SimKeyboardHook>();
    KeyboardHook hook{backend};
};

}  // namespace

TEST(KeyboardHook, CallsEveryHandlerInOrderAndSwallowsWhenAnyAsks) {
    Hook h;
    ASSERT_TRUE(h.hook.ensure_keyboard_hook().ok());
    EXPECT_EQ(h.backend->send(down(65)), false);  // no handler: passes

    std::vector<std::string> seen;
    std::string thread_name;
    // Asks to swallow key 27 only. The second handler declines every key and still sees 27, so a
    // request to swallow does not end the round. send() returns the handlers' answer, so both have
    // run by the time the lists are read.
    h.hook.register_key_handler([&](const KeyEvent& e) {
        char name[32] = {};
        // Linux limits a thread name to 16 bytes with the closing null; "keyboard-hook" takes 14
        // and comes back whole.
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name = name;
        seen.push_back("first " + std::to_string(e.vk_code));
        return e.vk_code == 27;
    });
    h.hook.register_key_handler([&](const KeyEvent& e) {
        seen.push_back("second " + std::to_string(e.vk_code));
        return false;
    });
    EXPECT_EQ(h.backend->send(down(27)), true);
    EXPECT_EQ(h.backend->send(down(65)), false);
    EXPECT_EQ(seen, (std::vector<std::string>{"first 27", "second 27", "first 65", "second 65"}));
    EXPECT_EQ(thread_name, "keyboard-hook");
}

TEST(KeyboardHook, AFailingHandlerPoisonsTheRegistryAndKeysPassFromThenOn) {
    Hook h;
    int calls = 0;
    // Registered before the hook is started, whereas the test above registers afterwards; both
    // orders work.
    h.hook.register_key_handler([&](const KeyEvent&) -> bool {
        ++calls;
        throw std::runtime_error("broken");
    });
    ASSERT_TRUE(h.hook.ensure_keyboard_hook().ok());
    EXPECT_EQ(h.backend->send(down(27)), false);
    EXPECT_EQ(h.backend->send(down(27)), false);
    // The first key ran the handler and poisoned the registry. The second key passed without
    // running it, so the count stays at 1.
    EXPECT_EQ(calls, 1);
    h.hook.register_key_handler([&](const KeyEvent&) { return true; });  // dropped
    EXPECT_EQ(h.backend->send(down(27)), false);
}

TEST(KeyboardHook, ARegistrationDuringAKeyWaitsAndSeesOnlyLaterKeys) {
    Hook h;
    // entered proves that the first handler is running, and so that the registry is locked, before
    // the registrar starts; release keeps it running until the check is done. Only key 1 waits on
    // them, so key 2 goes straight through.
    std::latch entered(1), release(1);
    h.hook.register_key_handler([&](const KeyEvent& e) {
        if (e.vk_code == 1) {
            entered.count_down();
            release.wait();
        }
        return false;
    });
    ASSERT_TRUE(h.hook.ensure_keyboard_hook().ok());
    // Sent asynchronously because the handler blocks until this thread counts release down; a
    // plain send() would wait forever.
    auto first = h.backend->send_async(down(1));
    entered.wait();

    std::vector<uint32_t> late_seen;
    std::atomic<bool> registered{false};
    std::thread registrar([&] {
        h.hook.register_key_handler([&](const KeyEvent& e) {
            late_seen.push_back(e.vk_code);
            return false;
        });
        registered = true;
    });
    // Gives the registrar time to reach the lock. A registrar that starts late leaves the flag
    // false as well, so slowness cannot fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(registered.load());  // the registry is locked while the key's handlers run
    release.count_down();
    EXPECT_FALSE(first.get());
    registrar.join();
    EXPECT_TRUE(registered.load());
    // The late handler must hold 2 alone: key 1 was already under way when it asked to be
    // registered.
    h.backend->send(down(2));
    EXPECT_EQ(late_seen, std::vector<uint32_t>{2});
}

TEST(KeyboardHook, StartUpOutcomesAreKeptForEveryLaterCall) {
    struct Case {
        SimKeyboardHook::Install install;
        const char* reason;
        // Null stands for success.
        const char* error;
    };
    const Case cases[] = {
        {SimKeyboardHook::Install::Succeed, "", nullptr},
        {SimKeyboardHook::Install::Fail, "cannot open the X display",
         "Failed to install keyboard hook: cannot open the X display"},
        {SimKeyboardHook::Install::EndWithoutReport, "", "Keyboard hook thread ended before reporting install status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error ? c.error : "success");
        Hook h;
        h.backend->script_install(c.install, c.reason);
        std::vector<std::future<framework::Result<void>>> callers;
        for (int i = 0; i < 4; ++i) {
            // std::launch::async gives each caller a thread of its own. A deferred call would run
            // only at get(), one after another, and would not test callers that arrive together.
            callers.push_back(std::async(std::launch::async, [&] { return h.hook.ensure_keyboard_hook(); }));
        }
        for (auto& caller : callers) {
            auto outcome = caller.get();
            EXPECT_EQ(outcome.ok(), c.error == nullptr);
            if (c.error) {
                EXPECT_EQ(outcome.error_text(), c.error);
            }
        }
        // Four callers share one attempt, also after a failure or an early end: the outcome is
        // kept and not tried again.
        EXPECT_EQ(h.backend->runs(), 1);
    }
    // Without a backend the call answers with an error text as for a failed installation.
    KeyboardHook without_backend;
    EXPECT_EQ(without_backend.ensure_keyboard_hook().error_text(),
              "Failed to install keyboard hook: no keyboard hook on this system");
}

TEST(KeyboardHook, HoldsBackTheUnionOfEveryOwnersKeys) {
    Hook h;
    // Only the addresses matter: they tell the owners apart, and the values are not read.
    int escape_owner = 0, hotkey_owner = 0;
    h.hook.set_swallowed_keys(&escape_owner, {27});
    h.hook.set_swallowed_keys(&hotkey_owner, {91, 92});
    EXPECT_EQ(h.backend->swallowed_keys(), (std::set<uint32_t>{27, 91, 92}));
    // Each call replaces the owner's earlier set, so an empty set withdraws 91 and 92 while 27
    // stays for the other owner.
    h.hook.set_swallowed_keys(&hotkey_owner, {});
    EXPECT_EQ(h.backend->swallowed_keys(), std::set<uint32_t>{27});

    // A key another program holds is reported to its owner only.
    ASSERT_TRUE(h.hook.ensure_keyboard_hook().ok());
    // From here key 27 counts as taken by another program. The result lists the keys the calling
    // owner asked for and cannot have: none for 91, and 27 for the owner of 27.
    h.backend->script_held_elsewhere({27});
    EXPECT_EQ(h.hook.set_swallowed_keys(&hotkey_owner, {91}), std::set<uint32_t>{});
    EXPECT_EQ(h.hook.set_swallowed_keys(&escape_owner, {27}), std::set<uint32_t>{27});

    KeyboardHook late;  // a backend chosen later learns what is wanted already
    late.set_swallowed_keys(&escape_owner, {27});
    auto backend = std::make_shared<SimKeyboardHook>();
    // Sets given before there was a backend are stored and passed on here; otherwise key 27 would
    // never be held back.
    late.set_backend(backend);
    EXPECT_EQ(backend->swallowed_keys(), std::set<uint32_t>{27});
}
