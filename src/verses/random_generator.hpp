// The 24-bit linear congruential generator behind the choice of verses.
#pragma once

#include <cstdint>

namespace quarn {

class RandomGenerator {
  public:
    // Advances the state; gives state / 2^24.
    float next_value();
    // Mixes a number's 64-bit float pattern into bits 8-23 of the state.
    void reseed(double x);
    std::uint32_t state() const { return state_; }

  private:
    std::uint32_t state_ = 0x050000;
};

// A new game: raises the run counter by one and reseeds the generator with the new value.
void advance_run_counter(float& counter, RandomGenerator& rng);

}  // namespace quarn
