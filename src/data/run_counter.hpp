// The run counter: read from "QDNUM.DAT" at start-up, raised at every new game, appended at exit.
#pragma once

#include <filesystem>

#include "base/stop_signal.hpp"

namespace quarn {

float load_run_counter(const std::filesystem::path& folder);
// `cancel` ends a wait for the file's lock.
void save_run_counter(const std::filesystem::path& folder, float counter,
                      const Cancel* cancel = nullptr);

}  // namespace quarn
