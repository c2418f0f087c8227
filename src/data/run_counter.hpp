// The run counter: read from "QDNUM.DAT" at start-up, raised at every new game, appended at exit.
#pragma once

#include <filesystem>

namespace quarn {

float load_run_counter(const std::filesystem::path& folder);
void save_run_counter(const std::filesystem::path& folder, float counter);

}  // namespace quarn
