// The screen before the first drill of either game mode: are the Bibles at hand?
#pragma once

#include <string_view>

#include "console/console.hpp"

namespace quarn {

// "DO YOU HAVE YOUR" over `bibles_ready` ("BIBLE READY ?" or "BIBLES READY ?") in a frame, the
// drill #1 prompt below, then a key.
void show_ready_screen(Console& c, std::string_view bibles_ready);

}  // namespace quarn
