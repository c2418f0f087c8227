// The operating-system side of the data files: where a name leads once links are followed (and
// which links a shared folder lets the game follow), whole reads that never block, the
// all-or-nothing replace, the copy to a free name, and every failure as the fatal error
// report names it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "data/fatal_error.hpp"
#include "data/file_descriptor.hpp"
#include "data/file_lock.hpp"

namespace quarn {

// Ends the program through fatal_error with the message for the errno `err` ("File not
// found", "Permission denied", "Disk full", "File too large", ...) and `location`.
[[noreturn]] void fail_file(int err, const std::string& location);

// Far above any file the game writes or reads as data, so that only a file made to harm is
// refused: a list of a million entries is about 30 MB, a verse bank of a whole Bible (31 102
// verses) about 2 MB, a run counter after a million games about 7 MB. A larger file is "File too
// large" before any of it is read or copied.
inline constexpr std::size_t data_file_limit = std::size_t{32} << 20;

// Whether the open file `fd` is the file `name` in `folder` and has no other name. A file with
// another name (a hard link) may be another user's own file planted here, which no write into the
// file itself may reach: such a file is only ever replaced.
bool sole_name(int folder, const std::string& name, int fd);

// Ends the program through fatal_error for a file with other names (hard links) that the game
// would have to write into itself where others can reach it.
[[noreturn]] void refuse_linked(const std::string& location);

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

// The whole content of `file`; nothing when it is missing and `missing_ok` is set. A file
// that is not a regular file once links are followed (a FIFO, a device, a folder) fails as a
// path/file access error without ever blocking. `status`, when given, gets the file's status.
// A file larger than `limit` is "File too large" before any of it is read.
std::optional<std::string> read_data_file(const std::filesystem::path& file,
                                          const std::string& location, bool missing_ok = false,
                                          struct stat* status = nullptr,
                                          std::size_t limit = data_file_limit);

// Called between the steps of a write with the temporary file's path, once it is written and
// before it is put in place: where a test plays the user who swaps that file for another.
using BetweenSteps = std::function<void(const std::filesystem::path& temp)>;

// Makes `bytes` the whole content of `file`, or of the file it links to, all or nothing, under
// the file's lock: a temporary file in that file's folder is written through the descriptor
// that made it, synced and renamed over the file. The old file keeps its permission bits and,
// where allowed, its group; a missing file is created as any program creates one (0666 less
// the umask, the folder's group where the folder says so). A file this user may not write is
// refused, as an in-place write would be. Where the folder forbids replacing the file (a
// sticky folder and another user's file), the new content is written into the file itself,
// checked first to fit, and cut to length; a program killed in the middle leaves the old
// records whole.
// `context.held` is the file's lock when the caller holds it already.
void replace_data_file(const std::filesystem::path& file, std::string_view bytes,
                       const std::string& location, const WriteContext& context = {},
                       const BetweenSteps& between = {});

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

// Writes all of `bytes` at `offset`; gives 0 or the errno of the failure. A write that stores
// nothing counts as a full disk, like ENOSPC.
int write_all_at(int fd, std::string_view bytes, off_t offset);

// Writes `bytes` into `folder` under the first of the names `name_for(0)`, `name_for(1)`, ...
// that no file has yet, stopping at an empty name. The file is made with `mode` less the
// umask, written whole and synced under a hidden temporary name through the descriptor that
// made it, then linked to its name, which claims the name atomically: no file is ever
// overwritten, and two programs copying at once never take the same name. Gives the name
// taken, or an empty one when none was free; a failure leaves no file behind and is in `ec`.
std::string copy_to_free_name(std::string_view bytes, const std::filesystem::path& folder,
                              const std::function<std::string(int)>& name_for, mode_t mode,
                              std::error_code& ec, const BetweenSteps& between = {});

// The game's own hidden temporary name for a new copy of `name`: "." + name + "." and six
// letters or digits, made with O_EXCL, O_NOFOLLOW and O_CLOEXEC and locked (flock) for as long
// as it is open, so that a later game can tell a leftover from a file still being written.
struct TempFile {
    Fd fd;
    std::string name;
};
// Gives the errno of the failure in `err` and an invalid Fd when no file could be made.
TempFile make_temp_file(int folder, const std::string& name, mode_t mode, int& err);

// Removes the game's leftover temporary files of the data file `name` in `folder`: names made
// by make_temp_file for it or for its backups, whose writer is gone (their lock is free and
// they are a minute old, past any write in progress) or that are more than a day old.
void remove_stale_temp_files(int folder, const std::string& name);

// What would end a write of `file` now, found without writing anything: the report the write
// would end with (the links on the way, the lock file, the file's kind, size, links and rights,
// the folder's rights), or nothing. `appended_in_place`: the write appends to an existing file
// itself, as the results' does, rather than replacing it. `limit`: the file's size limit.
std::optional<FatalError> write_blocker(const std::filesystem::path& file,
                                        const std::string& location, bool appended_in_place = false,
                                        std::size_t limit = data_file_limit);

}  // namespace quarn
