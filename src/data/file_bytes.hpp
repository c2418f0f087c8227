// The bytes of a data file: the size past which none is read, the whole read of a named file that
// never blocks, and the loops on an open descriptor that every write shares.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// Far above any file the game writes or reads as data, so that only a file made to harm is
// refused: a list of a million entries is about 30 MB, a verse bank of a whole Bible (31 102
// verses) about 2 MB, a run counter after a million games about 7 MB. A larger file is "File too
// large" before any of it is read or copied.
inline constexpr std::size_t data_file_limit = std::size_t{32} << 20;

inline constexpr char end_mark = 26;  // Ctrl+Z: where readers see the data end

// The whole content of `file`; nothing when it is missing and `missing_ok` is set. A file
// that is not a regular file once links are followed (a FIFO, a device, a folder) fails as a
// path/file access error without ever blocking. `status`, when given, gets the file's status.
// A file larger than `limit` is "File too large" before any of it is read.
std::optional<std::string> read_data_file(const std::filesystem::path& file,
                                          const std::string& location, bool missing_ok = false,
                                          struct stat* status = nullptr,
                                          std::size_t limit = data_file_limit);

// Reads the open file `fd` from where it stands to its end into `out`. Gives 0 when all went
// well, EFBIG past `limit` (a file that grows while it is read included), otherwise the errno.
int read_all(int fd, std::string& out, std::size_t limit = data_file_limit);

// A file larger than any data file the game writes is refused before a byte of it is read:
// a sparse file of gigabytes takes no room on disk, but would take its size in memory and time.
// Gives EFBIG for a file larger than `limit`, otherwise 0.
int check_size(const struct stat& st, std::size_t limit = data_file_limit);

// Writes all of `bytes` at `offset`; gives 0 or the errno of the failure. A write that stores
// nothing counts as a full disk, like ENOSPC.
int write_all_at(int fd, std::string_view bytes, off_t offset);

}  // namespace quarn
