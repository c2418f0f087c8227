#include "app/translation.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "data/fatal_error.hpp"
#include "data/file_io.hpp"
#include "data/file_lock.hpp"
#include "data/file_names.hpp"
#include "flow/steps.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// The supplied bank of `t`; nothing when it is not there.
std::optional<std::string> supplied_bank(const Translation& t,
                                         const std::optional<fs::path>& supplied) {
    if (!supplied) return std::nullopt;
    try {
        return read_data_file(*supplied / t.bank_file, std::string("reading ") + t.bank_file, true);
    } catch (const FatalError& e) {
        throw FolderError(std::string("quarn-drill: cannot read the supplied ") + t.name +
                          " bank: " + report_line(e, *supplied));
    }
}

// A bank the player has not made: one of the supplied ones, which can be had again any time.
bool is_supplied_bank(const std::string& bytes, const std::optional<fs::path>& supplied) {
    return std::any_of(std::begin(translations), std::end(translations), [&](const Translation& t) {
        try {
            return supplied_bank(t, supplied) == bytes;
        } catch (const FolderError&) {
            return false;  // then it is kept, which loses nothing
        }
    });
}

// Keeps the folder's bank as it is now (`bytes`, read under the lock) under the first free name
// of NAME.bak, NAME.bak.1, ..., no more open than the bank itself.
std::string keep_backup(const std::string& bytes, mode_t mode, const fs::path& folder,
                        const std::string& name) {
    std::error_code ec;
    const auto name_for = [&](int n) {
        // Built by appends: GCC 12 at -O3 warns falsely about `"." + std::to_string(n)`.
        std::string backup = name;
        backup += ".bak";
        if (n > 0) backup.append(".").append(std::to_string(n));
        return backup;
    };
    const std::string kept = copy_to_free_name(bytes, folder, name_for, mode, ec);
    if (ec) fail_file(ec.value(), "writing " + name + ".bak");
    return kept;
}

// The supplied data files are every folder's source, shared by every user of an install: a
// Quarn.Dat that is, or links to, one of them is never written.
void refuse_supplied_folder(const fs::path& file, const std::string& writing,
                            const std::optional<fs::path>& supplied) {
    const DataPath target = resolve_data_path(file, writing);
    struct stat at {};
    if (::fstat(target.folder.fd, &at) != 0) return;
    for (const std::optional<fs::path>& data :
         {supplied, std::optional<fs::path>(QUARN_DATA_DIR)}) {
        struct stat st {};
        if (data && ::stat(data->c_str(), &st) == 0 && st.st_dev == at.st_dev &&
            st.st_ino == at.st_ino)
            throw FolderError("quarn-drill: " + file.string() + " is the supplied " +
                              target.path.string() +
                              ", which the game never changes; remove it or make it a file of "
                              "its own, then try again");
    }
}

}  // namespace

const Translation* find_translation(std::string_view key) {
    for (const Translation& t : translations) {
        const std::string_view k = t.key;
        if (k.size() == key.size() &&
            std::equal(k.begin(), k.end(), key.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            return &t;
    }
    return nullptr;
}

std::string known_translations() {
    std::string text;
    for (std::size_t i = 0; i < std::size(translations); ++i) {
        if (i > 0) text += i + 1 == std::size(translations) ? " and " : ", ";
        text += std::string(translations[i].key) + " (" + translations[i].name + ")";
    }
    return text;
}

std::string choose_translation(const PlayingFolder& folder, const Translation& t,
                               const std::optional<fs::path>& supplied) {
    // Had first, so that a missing bank makes no folder.
    const std::optional<std::string> bank = supplied_bank(t, supplied);
    if (!bank)
        throw FolderError(std::string("quarn-drill: cannot find the supplied ") + t.name +
                          " bank, " + t.bank_file + " (looked " +
                          (supplied ? "in " + supplied->string()
                                    : std::string("beside the program and in " QUARN_DATA_DIR)) +
                          ")");
    if (folder.seeded) seed_playing_folder(folder.path, supplied);

    const fs::path file = data_file(folder.path, "Quarn.Dat");
    const std::string name = file.filename().string();
    const std::string writing = "writing " + name;
    // One lock over the look, the backup and the replace, so that two such commands at once
    // cannot both take the other's new bank for the player's own.
    refuse_supplied_folder(file, writing, supplied);
    const FileLock lock(file, writing);
    struct stat old_status {};
    const std::optional<std::string> old =
        read_data_file(file, "reading " + name, true, &old_status);
    const std::string what = name + " in " + folder.path.string();
    const std::string bank_is = std::string(" the ") + t.name + " bank";
    if (old == bank) return what + " already is" + bank_is;
    std::string kept;
    if (old && !is_supplied_bank(*old, supplied))
        kept = keep_backup(*old, old_status.st_mode, folder.path, name);
    replace_data_file(file, *bank, writing, {&lock});
    std::string line = what + " is now" + bank_is;
    if (!kept.empty()) line += "; the old one is kept as " + kept;
    return line;
}

}  // namespace quarn
