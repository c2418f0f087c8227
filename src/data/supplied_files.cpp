#include "data/supplied_files.hpp"

#include <system_error>

namespace quarn {
namespace {

namespace fs = std::filesystem;

bool holds_all(const fs::path& folder) {
    std::error_code ec;
    for (const char* name : data_file_names)
        if (!fs::is_regular_file(folder / name, ec)) return false;
    return true;
}

}  // namespace

std::optional<fs::path> supplied_data_folder() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = (program.parent_path() / QUARN_BIN_TO_DATA).lexically_normal();
        if (holds_all(beside)) return beside;
    }
    if (holds_all(QUARN_DATA_DIR)) return fs::path(QUARN_DATA_DIR);
    return std::nullopt;
}

}  // namespace quarn
