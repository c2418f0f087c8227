// Where a data file's name leads: its folder reached one name at a time, links followed only as
// a shared folder lets the game follow them, and the checks that an open file still is the one a
// name leads to.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "data/file_descriptor.hpp"

namespace quarn {

// A data file as the game reaches it: its folder, held open, and its name in that folder, so
// that every later step works on the folder it checked rather than on a path looked up anew.
struct DataPath {
    Fd folder;
    std::string name;
    std::filesystem::path path;  // the folder's path and the name, for lock names and messages
};

// Follows `file` through its symbolic links to the file it stands for (which need not exist),
// one name at a time, folders on the way included. In a folder that other users can write
// (group- or world-writable, or another user's), a link is followed only when the running user
// or the folder's owner made it, the rule the kernel keeps for sticky folders: anything else is a
// path/file access error with `location`, so that no player can send another's game to a file of
// the second player's own. A loop of links, or a folder on the way that cannot be opened, fails the
// same way; with `missing_folder_ok` a folder that is not there gives a DataPath without a folder
// instead.
DataPath resolve_data_path(const std::filesystem::path& file, const std::string& location,
                           bool missing_folder_ok = false);

// Opens `folder` through the same walk, links checked as above; with `make`, each folder missing
// on the way is made (0777 less the umask) where the walk has reached, so that nothing is made
// through a link the rule refuses. An invalid Fd and the errno in `err` on failure (ELOOP for a
// refused link).
Fd open_data_folder(const std::filesystem::path& folder, int& err, bool make = false);

// Whether `a` and `b` are the status of one file.
bool same_file(const struct stat& a, const struct stat& b);

// Whether the name `name` in `folder` still is the file open as `fd`.
bool still_named(int folder, const std::string& name, int fd);

// Whether the open file `fd` is the file `name` in `folder` and has no other name. A file with
// another name (a hard link) may be another user's own file planted here, which no write into the
// file itself may reach: such a file is only ever replaced.
bool sole_name(int folder, const std::string& name, int fd);

}  // namespace quarn
