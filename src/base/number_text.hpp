// The text of a number as the game shows and stores it: a sign place, then the digits.
#pragma once

#include <string>

namespace quarn {

// " 5", "-2.5", " 1.234568E+07": whole numbers below 10^7 without a point, others to seven
// significant digits.
std::string format_number(float value);

}  // namespace quarn
