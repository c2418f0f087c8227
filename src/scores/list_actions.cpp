#include "scores/list_actions.hpp"

#include <sys/stat.h>

#include <string_view>
#include <system_error>

#include "data/file_bytes.hpp"
#include "data/file_lock.hpp"
#include "data/file_names.hpp"
#include "data/file_replace.hpp"
#include "data/free_name_copy.hpp"
#include "scores/high_score_steps.hpp"

namespace quarn {

namespace fs = std::filesystem;

std::string start_new_list(const fs::path& folder, std::string_view fresh_list,
                           const Cancel* cancel) {
    // Either spelling of the list's name reaches the one file the game reads and rewrites.
    const fs::path file = data_file(folder, high_score_file_alt);
    const std::string name = file.filename().string();
    const FileLock lock(file, "replacing " + name, lock_wait, cancel);
    struct stat old_status {};
    const std::optional<std::string> old =
        read_data_file(file, "reading " + name, true, &old_status, high_score_file_limit);

    std::string backup;
    if (old) {
        // Numbered from 1 by the list's own upper-case name, whatever its spelling on disk; the
        // copy is no more open than the list itself.
        const auto name_for = [](int n) {
            std::string b(high_score_file);
            b.append(".").append(std::to_string(n + 1));
            return b;
        };
        std::error_code ec;
        backup = copy_to_free_name(*old, folder, name_for, old_status.st_mode, ec);
        if (ec) fail_file(ec.value(), "writing " + std::string(high_score_file) + ".N");
    }
    replace_data_file(file, fresh_list, "replacing " + name, {&lock, cancel});
    return backup;
}

bool remove_high_score(const fs::path& folder, int place,
                       const std::function<bool(const HighScoreEntry&)>& still_it,
                       const Cancel* cancel) {
    const fs::path file = data_file(folder, high_score_file_alt);
    const FileLock lock(file, "replacing " + file.filename().string(), lock_wait, cancel);
    HighScoreTable table;
    const int n = load_high_scores_if_any(table, folder, high_score_file_alt);
    if (place < 1 || place > n) return false;
    sort_high_scores(table, n);
    if (!still_it(table.at(place))) return false;
    table.entries.erase(table.entries.begin() + (place - 1));
    // Every other record stays, in the order the game shows them.
    rewrite_high_scores(table, folder, {&lock, cancel}, n - 1);
    return true;
}

}  // namespace quarn
