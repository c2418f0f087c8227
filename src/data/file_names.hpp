// The fixed data-file names, matched in a folder without regard to letter case.
#pragma once

#include <filesystem>
#include <string_view>

namespace quarn {

// The existing file in `folder` whose name equals `name` but for letter case; when there is
// none, folder / name as spelt, for a file that is to be created. Every spelling of a name
// reaches the same file, even where several spellings exist side by side.
std::filesystem::path data_file(const std::filesystem::path& folder, std::string_view name);

}  // namespace quarn
