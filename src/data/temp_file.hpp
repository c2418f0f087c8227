// The game's temporary files: the hidden name a new copy of a data file is written under before it
// is put in place, and the removal of those a writer that is gone left behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

#include "data/file_descriptor.hpp"

namespace quarn {

// The game's own hidden temporary name for a new copy of `name`: "." + name + "." and six
// letters or digits, made with O_EXCL, O_NOFOLLOW and O_CLOEXEC and locked (flock) for as long
// as it is open, so that a later game can tell a leftover from a file still being written.
struct TempFile {
    Fd fd;
    std::string name;
};
// Gives the errno of the failure in `err` and an invalid Fd when no file could be made.
TempFile make_temp_file(int folder, const std::string& name, mode_t mode, int& err);

// Removes the temporary name, unless someone has put another file there meanwhile.
void remove_temp(int folder, const TempFile& temp);

// Removes the game's leftover temporary files of the data file `name` in `folder`: names made
// by make_temp_file for it or for its backups, whose writer is gone (their lock is free and
// they are a minute old, past any write in progress) or that are more than a day old.
void remove_stale_temp_files(int folder, const std::string& name);

// Called between the steps of a write with the temporary file's path, once it is written and
// before it is put in place: where a test plays the user who swaps that file for another.
using BetweenSteps = std::function<void(const std::filesystem::path& temp)>;

}  // namespace quarn
