// A new file under the first free name of a series (a backup beside the file it keeps), claimed
// atomically so that no file is ever overwritten.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "data/temp_file.hpp"

namespace quarn {

// Writes `bytes` into `folder` under the first of the names `name_for(0)`, `name_for(1)`, ...
// that no file has yet, stopping at an empty name. The file is made with `mode` less the
// umask, written whole and synced under a hidden temporary name through the descriptor that
// made it, then linked to its name, which claims the name atomically: no file is ever
// overwritten, and two programs copying at once never take the same name. Gives the name
// taken, or an empty one when none was free; a failure leaves no file behind and is in `ec`.
std::string copy_to_free_name(std::string_view bytes, const std::filesystem::path& folder,
                              const std::function<std::string(int)>& name_for, mode_t mode,
                              std::error_code& ec, const BetweenSteps& between = {});

}  // namespace quarn
