#include "data/file_names.hpp"

#include <dirent.h>
#include <unistd.h>

#include <string>

#include "base/letter_case.hpp"
#include "data/data_path.hpp"

namespace quarn {

std::filesystem::path data_file(const std::filesystem::path& folder, std::string_view name) {
    // Several spellings can exist side by side on a case-sensitive system (a copied-in TOP.DAT
    // beside the Top.Dat a game created): whatever the spelling asked for, the first of them in
    // name order is the file, so every operation and every game in the folder uses the same.
    // The folder is listed as it is reached for its files, no link followed that the game would
    // refuse there.
    const std::string wanted = to_upper(name);
    std::string best;
    int err = 0;
    const Fd dir = open_data_folder(folder, err);
    const int copy = dir.valid() ? ::dup(dir.fd) : -1;  // fdopendir takes the descriptor over
    if (DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr) {
        while (const dirent* e = ::readdir(listing)) {
            const std::string entry = e->d_name;
            if (to_upper(entry) == wanted && (best.empty() || entry < best)) best = entry;
        }
        ::closedir(listing);
    } else if (copy >= 0) {
        ::close(copy);
    }
    return best.empty() ? folder / name : folder / best;
}

}  // namespace quarn
