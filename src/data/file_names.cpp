#include "data/file_names.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "base/letter_case.hpp"

namespace quarn {

std::filesystem::path data_file(const std::filesystem::path& folder, std::string_view name) {
    // Several spellings can exist side by side on a case-sensitive system (a copied-in TOP.DAT
    // beside the Top.Dat a game created): whatever the spelling asked for, the first of them in
    // name order is the file, so every operation and every game in the folder uses the same.
    const std::string wanted = to_upper(name);
    std::filesystem::path best;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (to_upper(entry) == wanted && (best.empty() || entry < best.filename().string()))
            best = it->path();
    }
    return best.empty() ? folder / name : best;
}

}  // namespace quarn
