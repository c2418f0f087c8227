/*
 * Tries the candidate folders in order and settles on the first with a complete set of files.
 */
#include "data/supplied_files.hpp"

#include <system_error>

namespace quarn {
namespace {

namespace fs = std::filesystem;

bool holds_all(const fs::path& folder) {
    // Taking an error code, a failed look counts as a missing file instead of throwing.
    std::error_code ec;
    for (const char* name : data_file_names)
        if (!fs::is_regular_file(folder / name, ec)) return false;
    return true;
}

}  // namespace

std::vector<fs::path> supplied_places() {
    std::vector<fs::path> places;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // An unreadable link only drops this place, leaving the compiled-in folder as sole candidate.
    if (!ec) places.push_back((program.parent_path() / QUARN_BIN_TO_DATA).lexically_normal());
    places.emplace_back(QUARN_DATA_DIR);
    return places;
}

std::optional<fs::path> supplied_data_folder() {
    for (const fs::path& place : supplied_places())
        if (holds_all(place)) return place;
    return std::nullopt;
}

}  // namespace quarn
