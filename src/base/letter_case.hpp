// Letter case as the game folds it: a to z only, so that code page 437 letters and every other
// byte stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

// `text` with a to z in upper case.
std::string to_upper(std::string_view text);

}  // namespace quarn
