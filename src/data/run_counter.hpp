// The run counter: read from "QDNUM.DAT" at start-up, raised at every new game, appended at exit.
#pragma once

#include <filesystem>

#include "verses/random_generator.hpp"

namespace quarn {

float load_run_counter(const std::filesystem::path& folder);
// Raises the counter by one and reseeds the generator with the new value.
void advance_run_counter(float& counter, RandomGenerator& rng);
void save_run_counter(const std::filesystem::path& folder, float counter);

}  // namespace quarn
