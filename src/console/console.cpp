#include "console/console.hpp"

namespace quarn {

void present(Console& c) {
    c.platform.present(c.screen);
    for (; c.screen.beeps > 0; --c.screen.beeps) c.platform.beep();
}

std::string poll_key(Console& c) {
    const std::optional<Key> key = c.platform.read_key();
    return key ? key->text() : std::string();
}

std::optional<std::string> next_key(Console& c, const std::function<void()>& before_poll) {
    for (;;) {
        if (c.timer.check() == TickResult::end_wait) return std::nullopt;
        if (before_poll) before_poll();
        std::string key = poll_key(c);
        if (!key.empty()) return key;
        // Nothing waiting: show the screen and sleep until a key or the next tick.
        present(c);
        c.platform.wait(c.timer.next_wake());
    }
}

std::string wait_any_key(Console& c) {
    for (;;)
        if (std::optional<std::string> key = next_key(c)) return *key;
}

void pause(Console& c, std::chrono::nanoseconds length, KeyInPause key) {
    const Instant until = c.platform.now() + length;
    for (;;) {
        if (key == KeyInPause::ends_it) {
            if (c.platform.read_key()) return;
        } else {
            while (c.platform.read_key()) {
            }
        }
        if (c.platform.now() >= until) return;
        c.platform.wait(until);
    }
}

}  // namespace quarn
