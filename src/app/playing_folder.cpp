#include "app/playing_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "data/data_path.hpp"
#include "data/fatal_error.hpp"
#include "data/file_bytes.hpp"
#include "data/file_names.hpp"
#include "data/free_name_copy.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

std::string error_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

[[noreturn]] void cannot_seed(const fs::path& folder, const char* name, const std::string& why) {
    throw FolderError("quarn-drill: cannot copy " + std::string(name) + " into " + folder.string() +
                      ": " + why);
}

// A file that has appeared under the name meanwhile is kept: the folder only ever holds whole
// files, and never loses one a player already has. The copy is made as any new file is (0666
// less the umask, the folder's group where the folder says so), not with the supplied file's
// mode, so that a group folder stays writable for the group.
void copy_in(const fs::path& from, const fs::path& folder, const char* name) {
    std::string bytes;
    try {
        bytes = *read_data_file(from / name, std::string("reading ") + name);
    } catch (const FatalError& e) {
        cannot_seed(folder, name, "the supplied copy cannot be read: " + e.text());
    }
    std::error_code ec;
    copy_to_free_name(
        bytes, folder, [&](int n) { return n == 0 ? std::string(name) : std::string(); }, 0666, ec);
    if (ec) cannot_seed(folder, name, error_text(ec.value()));
}

fs::path made_absolute(const fs::path& folder) {
    std::error_code ec;
    const fs::path full = fs::absolute(folder, ec);
    if (ec) return folder;
    fs::path normal = full.lexically_normal();
    // "dir/" names the same folder as "dir"; the reports read better without the slash.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

}  // namespace

bool holds_data_files(const fs::path& folder) {
    std::error_code ec;
    for (const char* name : data_file_names)
        if (fs::exists(data_file(folder, name), ec)) return true;
    return false;
}

fs::path user_data_folder() {
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directory rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "quarn-drill";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        throw FolderError(
            "quarn-drill: HOME is not set, so there is no per-user data folder; start the game "
            "in a folder that holds its data files, or name one with --folder DIR");
    return fs::path(home) / ".local" / "share" / "quarn-drill";
}

PlayingFolder choose_playing_folder(const std::optional<fs::path>& named, const fs::path& start) {
    if (named) return {made_absolute(*named), true};
    if (holds_data_files(start)) return {made_absolute(start), false};
    return {made_absolute(user_data_folder()), true};
}

void seed_playing_folder(const fs::path& folder, const std::optional<fs::path>& supplied) {
    // Made and reached by the walk the data files take, so that no folder or file is made
    // through a link that another user put on the way.
    int err = 0;
    if (!open_data_folder(folder, err, true).valid())
        throw FolderError("quarn-drill: cannot make the data folder " + folder.string() + ": " +
                          (err == ELOOP ? "a link on the way was made by another user, in a "
                                          "folder others can write, and is not followed"
                                        : error_text(err)));
    std::error_code ec;
    for (const char* name : data_file_names) {
        if (fs::exists(data_file(folder, name), ec)) continue;
        if (!supplied)
            cannot_seed(folder, name,
                        "the supplied data files were not found (looked beside the program "
                        "and in " QUARN_DATA_DIR ")");
        copy_in(*supplied, folder, name);
    }
}

void refuse_supplied_file(const fs::path& file, const std::string& location,
                          const std::optional<fs::path>& supplied) {
    const DataPath target = resolve_data_path(file, location);
    struct stat at {};
    if (::fstat(target.folder.fd, &at) != 0) return;
    for (const std::optional<fs::path>& data :
         {supplied, std::optional<fs::path>(QUARN_DATA_DIR)}) {
        struct stat st {};
        if (data && ::stat(data->c_str(), &st) == 0 && st.st_dev == at.st_dev &&
            st.st_ino == at.st_ino) {
            if (target.path == file)
                throw FolderError("quarn-drill: " + file.string() +
                                  " is a supplied data file, which the game never changes; "
                                  "play in a folder of your own (--folder DIR)");
            throw FolderError("quarn-drill: " + file.string() + " is a link to the supplied " +
                              target.path.string() +
                              ", which the game never changes; make it a file of its own, "
                              "then try again");
        }
    }
}

void refuse_supplied_files(const fs::path& folder, const std::optional<fs::path>& supplied) {
    for (const char* name : data_file_names) {
        try {
            refuse_supplied_file(data_file(folder, name), std::string("writing ") + name, supplied);
        } catch (const FatalError&) {
        }
    }
}

}  // namespace quarn
