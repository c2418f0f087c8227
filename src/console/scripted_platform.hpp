// The platform of the tests: keys scripted up front or at virtual times, a virtual clock that
// jumps to the next event when the game waits, and every presented screen kept for inspection.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.hpp"

namespace quarn {

// Thrown when the game waits for a key the script will never deliver and no tick is due.
struct ScriptExhausted {};

struct PresentedScreen {
    Instant time;
    Screen screen;
};

class ScriptedPlatform : public Platform {
  public:
    // Character keys, one per byte, arriving at the script's current time.
    ScriptedPlatform& type(std::string_view chars);
    ScriptedPlatform& press(Key key);
    // Later keys arrive this much after the previous ones.
    ScriptedPlatform& after(Instant delay);

    void present(const Screen& screen) override;
    std::optional<Key> read_key() override;
    void wait(std::optional<Instant> deadline) override;
    void beep() override { ++beeps; }
    Instant now() override { return now_; }
    void note(std::string_view text) override { notes.emplace_back(text); }

    bool keys_left() const { return !keys_.empty(); }

    std::vector<PresentedScreen> presented;
    int beeps = 0;
    std::vector<std::string> notes;  // every line given for beside the screen

  private:
    struct Timed {
        Instant time;
        Key key;
    };
    std::deque<Timed> keys_;
    Instant script_time_{};
    Instant now_{};
};

}  // namespace quarn
