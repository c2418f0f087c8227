// The licence's line of --version, the game's and the bank builder's, as GNU programs give it.
#pragma once

namespace quarn {

inline constexpr const char* licence_line =
    "Copyright 2026 Quendrix Software. MIT licence: free to use, change and share; no "
    "warranty.\n";

}  // namespace quarn
