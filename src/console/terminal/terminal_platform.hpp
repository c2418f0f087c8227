// The real terminal (ncursesw) side of the platform seam.
#pragma once

#include <functional>

#include "console/platform.hpp"

namespace quarn {

// Sets up the terminal, runs the game on it and restores the terminal on every way out
// (normal end, ProgramEnd, any exception, terminating signals). Gives the exit status.
// Without a terminal on standard input and output it says so on standard error and fails.
int run_in_terminal(const std::function<int(Platform&)>& game);

}  // namespace quarn
