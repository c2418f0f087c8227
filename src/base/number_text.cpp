#include "base/number_text.hpp"

#include <cmath>
#include <cstdio>

namespace quarn {

std::string format_number(float value) {
    char buf[32];
    const double v = value;
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e7) {
        std::snprintf(buf, sizeof buf, "%.0f", std::fabs(v));
    } else {
        std::snprintf(buf, sizeof buf, "%.7G", std::fabs(v));
    }
    // Built in two steps: GCC 12 at -O3 warns falsely about `"-" + std::string(buf)`.
    std::string text(1, std::signbit(v) && v != 0 ? '-' : ' ');
    text += buf;
    return text;
}

}  // namespace quarn
