// Double-line frames that also blank their inside.
#pragma once

#include "console/screen.hpp"

namespace quarn {

// Covers rows top..bottom and columns left..right + 2; leaves the frame's colours set and the
// cursor at column 1 of the row below.
void draw_frame(Screen& s, int top, int left, int bottom, int right, int fg, int bg);

}  // namespace quarn
