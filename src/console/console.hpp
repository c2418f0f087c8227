// The console the game steps talk to: the screen model, the platform's keyboard and the
// countdown timer, with the key polls and waits that serve as the timer's safe points.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "console/platform.hpp"
#include "console/screen.hpp"
#include "console/tick_timer.hpp"

namespace quarn {

struct Console {
    explicit Console(Platform& p) : platform(p), timer([&p] { return p.now(); }) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    Platform& platform;
    Screen screen;
    TickTimer timer;
    // Between a paste's start and end keys.
    bool pasting = false;
    // While a field that takes a paste reads keys (PasteField).
    bool paste_field = false;
};

// While it lives, a paste's characters reach the keys read: the field it was pasted into takes
// them. Elsewhere, and for every key of a paste that is no character (a line end, Esc), the
// paste's keys are dropped, so that nothing of a paste reaches a menu or ends a field.
class PasteField {
  public:
    explicit PasteField(Console& c) : c_(c), before_(c.paste_field) { c.paste_field = true; }
    ~PasteField() { c_.paste_field = before_; }
    PasteField(const PasteField&) = delete;
    PasteField& operator=(const PasteField&) = delete;

  private:
    Console& c_;
    bool before_;
};

// Shows the screen and sounds the beeps it asked for.
void present(Console& c);
// The oldest key waiting; none when no key waits. A paste's keys pass only into a PasteField.
std::optional<Key> poll_key(Console& c);
// Passes of a polling loop until a key arrives: each pass runs a due tick first, then
// before_poll (if given), then polls. Blocks without spinning when nothing is waiting.
// No value when a tick handler ended the wait.
std::optional<Key> next_key(Console& c, const std::function<void()>& before_poll = {});
// next_key for waits that no tick can end.
Key wait_any_key(Console& c);

// What a key typed during a pause does: ends it at once (and is used up), or is thrown away.
enum class KeyInPause { ends_it, is_dropped };
// Holds the program for `length`, sleeping without spinning; no tick runs meanwhile.
void pause(Console& c, std::chrono::nanoseconds length, KeyInPause key);

}  // namespace quarn
