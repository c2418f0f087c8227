// Records added at the end of a data file, in the file itself and under its lock, and made durable
// afterwards by a sync that games appending together share.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "data/file_descriptor.hpp"
#include "data/file_lock.hpp"

namespace quarn {

// An append written and not yet synced: the file, the lock file beside it (a copy of its
// descriptor, which outlives the lock) and where the new records end.
struct Appended {
    Fd file;
    Fd lock;
    off_t end = 0;
};

// Adds `bytes` (whole records) where the data of `file` ends, in the file itself, under its
// lock `held`: a write of microseconds, so that games appending together hardly wait for each
// other. A write that fails part-way is cut back off. Gives the append not yet synced: the
// caller syncs it (sync_appended) once it has let the lock go. Where an append in place could
// change what the file holds beyond the new records (a Ctrl+Z ends its data, it has other
// names, it is missing), the whole file is replaced as replace_data_file does, synced, and the
// Appended given holds no file.
Appended append_data_file(const std::filesystem::path& file, std::string_view bytes,
                          const std::string& location, const FileLock& held);

// An open file appended under `held`, to be synced with sync_appended.
Appended appended_to(Fd file, off_t end, const FileLock& held);

// Makes an append durable, one game at a time, each game's sync covering every append written
// before it began: a game whose records an earlier sync covered has nothing to do. What was
// synced is marked in the lock file (the file's identity and size), so games appending together
// share a few syncs whatever their number. A failure is the fatal error with `location`.
void sync_appended(Appended& appended, const std::string& location);

}  // namespace quarn
