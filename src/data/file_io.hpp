// The operating-system side of the data files: whole reads that never block, the
// all-or-nothing replace, and every failure as the fatal error report names it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// Ends the program through fatal_error with the message for the errno `err` ("File not
// found", "Permission denied", "Disk full", "File too large", ...) and `location`.
[[noreturn]] void fail_file(int err, const std::string& location);

// The whole content of `file`; nothing when it is missing and `missing_ok` is set. A file
// that is not a regular file once links are followed (a FIFO, a device, a folder) fails as a
// path/file access error without ever blocking.
std::optional<std::string> read_data_file(const std::filesystem::path& file,
                                          const std::string& location, bool missing_ok = false);

// Makes `bytes` the whole content of `file`, or of the file it links to, all or nothing: a
// temporary file in that file's folder is written, synced and renamed over it, under the
// file's lock. The old file keeps its permission bits and, where allowed, its group; a missing
// file is created. A file this user may not write is refused, as an in-place write would be.
void replace_data_file(const std::filesystem::path& file, std::string_view bytes,
                       const std::string& location);

// Copies `from` into `folder` under the first of the names `name_for(0)`, `name_for(1)`, ...
// that no file has yet, stopping at an empty name. The copy is written whole and synced under a
// hidden temporary name, then linked to its name, which claims the name atomically: no file is
// ever overwritten, and two programs copying at once never take the same name. Gives the name
// taken, or an empty one when none was free; a failure leaves no file behind and is in `ec`.
std::string copy_to_free_name(const std::filesystem::path& from,
                              const std::filesystem::path& folder,
                              const std::function<std::string(int)>& name_for, std::error_code& ec);

}  // namespace quarn
