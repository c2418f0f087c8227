// The one seam, with three sides: the real terminal, the page in a browser and the scripted
// platform of the tests.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "console/key.hpp"
#include "console/screen.hpp"

namespace quarn {

// Monotonic time since the platform started.
using Instant = std::chrono::nanoseconds;

class Platform {
  public:
    virtual ~Platform() = default;
    // Shows the model: cells, colours, and the text cursor when it is not hidden.
    virtual void present(const Screen& screen) = 0;
    // The oldest keystroke of the type-ahead, without waiting.
    virtual std::optional<Key> read_key() = 0;
    // Blocks until a key is waiting or the deadline (if any) has passed. May return early.
    virtual void wait(std::optional<Instant> deadline) = 0;
    virtual void beep() = 0;
    virtual Instant now() = 0;
    // A line for the player outside the 40 x 25 screen, replacing the last one (empty: none).
    // Only the page has room for it; the terminal and the tests' platform show nothing.
    virtual void note(std::string_view /*text*/) {}
};

}  // namespace quarn
