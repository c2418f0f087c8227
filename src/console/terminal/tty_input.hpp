// The keys of the terminal on standard input: its bytes read as they come and decoded, and the
// wait for them. Times here are the terminal's own (real) time, whatever the game's clock does.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "console/terminal/key_decoder.hpp"

namespace quarn {

class TtyInput {
  public:
    explicit TtyInput(KeyDecoder decoder) : decoder_(std::move(decoder)) {}

    // Moves every byte the terminal has sent through the decoder and hands each key it
    // completes to `take`, in order, a read at a time. When the terminal has gone, ends the
    // program as a hangup would (ProgramEnd).
    void pump(const std::function<void(const Key&)>& take);
    // Drops what the terminal has sent, waiting out the Esc delay where bytes may still be the
    // start of a key, so that none of it comes out later as a key.
    void discard();
    // Sleeps until the terminal sends something, `timeout` has passed (none: no limit), bytes
    // waiting in the decoder are due to be settled, or `wake_fd` (-1: none) is readable.
    void wait(std::optional<Instant> timeout, int wake_fd);

  private:
    Instant now() const { return std::chrono::steady_clock::now() - start_; }

    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    KeyDecoder decoder_;
};

}  // namespace quarn
