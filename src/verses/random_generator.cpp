/*
 * Steps a 24-bit state for each draw and, for a new game, folds the raised run counter into it.
 */
#include "verses/random_generator.hpp"

#include <bit>

namespace quarn {

float RandomGenerator::next_value() {
    state_ = static_cast<std::uint32_t>((std::uint64_t{state_} * 0xFD43FD + 0xC39EC3) & 0xFFFFFF);
    // Exact: a 24-bit integer scaled by a power of two.
    return static_cast<float>(state_) / 16777216.0f;
}

void RandomGenerator::reseed(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    // XORs the two upper 16-bit words: for 1.0 that is 0x3FF0, turning state 0x050000 into
    // 0x3FF000.
    const std::uint32_t m = static_cast<std::uint32_t>(((bits >> 32) ^ (bits >> 48)) & 0xFFFF);
    state_ = (state_ & 0xFF) | (m << 8);
}

void advance_run_counter(float& counter, RandomGenerator& rng) {
    counter += 1;
    rng.reseed(static_cast<double>(counter));
}

}  // namespace quarn
