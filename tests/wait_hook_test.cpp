// The drawing layer's hook for events queued from outside the window (the online link's):
// where its waits call it, where they do not, and the wait that such an event ends.
#include <functional>
#include <string>

#include "tests/fixture.h"

namespace {

// A stand-in for an outside source: events counted, the hook taking one at a time.
int queued = 0;
int hook_calls = 0;
int depth = 0, deepest = 0;
std::function<void()> inside_hook;  // what the hook does besides taking its event

bool outside_pending() { return queued > 0; }
bool nothing_may_wake() { return false; }

// Raises depth around inside_hook, so deepest records how far calls of the hook nested. The event
// is taken only after inside_hook has run; the result is false when none was queued.
bool take_one() {
    ++hook_calls;
    ++depth;
    deepest = depth > deepest ? depth : deepest;
    if (inside_hook) inside_hook();
    --depth;
    if (queued == 0) return false;
    --queued;
    return true;
}

class wait_hook : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        // These globals outlive a test, so they are reset before the hook that changes them is
        // installed.
        queued = hook_calls = depth = deepest = 0;
        inside_hook = nullptr;
        set_wait_hook(take_one);
    }
    void TearDown() override {
        set_wait_hook(nullptr);
        set_escape_handler(nullptr);
        headless_test::TearDown();
    }
};

}  // namespace

TEST_F(wait_hook, every_wait_takes_the_queued_event_once_it_has_handled_input) {
    const struct {
        const char* wait;
        std::function<void()> run;
    } cases[] = {
        {"mouseup", [] { (void)mouseup(); }},
        {"kbhit", [] { (void)kbhit(); }},
        {"getch",
         [] {
             // getch returns only with a key, so one is made due at the present time.
             headless::key('g', headless::now_ms());
             (void)getch();
         }},
        {"delay", [] { delay(10); }},
        {"delay_until_input", [] { (void)delay_until_input(10); }},
        {"handle_pending_events", [] { handle_pending_events(); }},
    };
    for (const auto& c : cases) {
        queued = 1;
        hook_calls = 0;
        c.run();
        EXPECT_EQ(queued, 0) << c.wait;
        EXPECT_GE(hook_calls, 1) << c.wait;
    }
}

TEST_F(wait_hook, the_picture_drawn_by_the_hook_is_shown_at_once) {
    inside_hook = [] { bar(0, 0, 9, 9); };
    queued = 1;
    const long before = headless::presents();
    (void)mouseup();
    EXPECT_EQ(headless::presents(), before + 1);
}

TEST_F(wait_hook, not_while_the_escape_handler_runs_nor_inside_itself) {
    // Static, so the lambda can write it without a capture. If the handler never ran, -1 would
    // remain and fail the check for 0.
    static int calls_in_escape = -1;
    set_escape_handler([] {
        const int before = hook_calls;
        (void)mouseup();
        delay(5);
        calls_in_escape = hook_calls - before;
    });
    queued = 1;
    headless::key(ESCAPE_KEY, 0);
    (void)mouseup();
    EXPECT_EQ(calls_in_escape, 0) << "the Escape handler's own waits leave the event queued";
    EXPECT_EQ(queued, 0) << "taken once the Escape handler returned";

    // The outer hook takes one event and the nested mouseup must leave the other. take_one runs
    // inside_hook before taking its event, so unguarded nesting would recurse without end.
    queued = 2;
    inside_hook = [] { (void)mouseup(); };
    (void)mouseup();
    EXPECT_EQ(deepest, 1) << "a wait inside the hook calls no hook";
    EXPECT_EQ(queued, 1);
}

TEST_F(wait_hook, a_wait_for_an_outside_event_ends_when_one_is_queued_or_taken) {
    // With no hook installed, only outside_pending can report the event.
    set_wait_hook(nullptr);
    queued = 1;
    EXPECT_EQ(delay_until_woken(500, outside_pending, nothing_may_wake), 500) << "already queued";
    EXPECT_EQ(headless::now_ms(), 0);

    set_wait_hook(take_one);
    EXPECT_EQ(delay_until_woken(500, outside_pending, nothing_may_wake), 500) << "taken by the hook";
    EXPECT_EQ(queued, 0);

    // The clock still stands at 0 and the key comes at 300, so 500 - 300 = 200 is left.
    headless::key('k', 300);
    EXPECT_EQ(delay_until_woken(500, outside_pending, nothing_may_wake), 200) << "input ends it too";
    // Reading the key keeps it from ending the next wait, which runs in full: 300 + 500 = 800 on
    // the clock.
    EXPECT_EQ(getch(), 'k');
    EXPECT_EQ(delay_until_woken(500, outside_pending, nothing_may_wake), 0) << "nothing came";
    EXPECT_EQ(headless::now_ms(), 800);
}
