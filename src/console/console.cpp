/*
 * Reads keys and waits for them. poll_key filters what the platform delivers; next_key puts the
 * timer's check, the redraw and the sleep around it, and pause calls it without the timer.
 */
#include "console/console.hpp"

namespace quarn {

void present(Console& c) {
    c.platform.present(c.screen);
    // Counted down to zero, so that the next present does not sound the same beeps again.
    for (; c.screen.beeps > 0; --c.screen.beeps) c.platform.beep();
}

std::optional<Key> poll_key(Console& c) {
    for (;;) {
        const std::optional<Key> key = c.platform.read_key();
        if (!key) return std::nullopt;
        if (*key == keys::paste_start || *key == keys::paste_end) {
            c.pasting = *key == keys::paste_start;
            continue;
        }
        // In a paste only characters from 32 up pass, and only while paste_field is set; a pasted
        // Enter (13) is dropped.
        if (c.pasting && !(c.paste_field && !key->extended && key->code >= 32)) continue;
        return key;
    }
}

std::optional<Key> next_key(Console& c, const std::function<void()>& before_poll) {
    for (;;) {
        if (c.timer.check() == TickResult::end_wait) return std::nullopt;
        if (before_poll) before_poll();
        if (const std::optional<Key> key = poll_key(c)) return key;
        // Nothing waiting: show the screen and sleep until a key or the next tick.
        present(c);
        c.platform.wait(c.timer.next_wake());
    }
}

Key wait_any_key(Console& c) {
    // A wait ended by a tick simply begins again.
    for (;;)
        if (const std::optional<Key> key = next_key(c)) return *key;
}

void pause(Console& c, std::chrono::nanoseconds length, KeyInPause key) {
    // Fixed once, so that waking for a key does not lengthen the pause.
    const Instant until = c.platform.now() + length;
    for (;;) {
        if (key == KeyInPause::ends_it) {
            if (poll_key(c)) return;
        } else {
            while (poll_key(c)) {
            }
        }
        if (c.platform.now() >= until) return;
        c.platform.wait(until);
    }
}

}  // namespace quarn
