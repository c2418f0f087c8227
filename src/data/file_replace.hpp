// The all-or-nothing replace of a data file, and the look, without writing, at what would stop a
// write of it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data/fatal_error.hpp"
#include "data/file_bytes.hpp"
#include "data/file_lock.hpp"
#include "data/temp_file.hpp"

namespace quarn {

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

// What would end a write of `file` now, found without writing anything: the report the write
// would end with (the links on the way, the lock file, the file's kind, size, links and rights,
// the folder's rights), or nothing. `appended_in_place`: the write appends to an existing file
// itself, as the results' does, rather than replacing it. `limit`: the file's size limit.
std::optional<FatalError> write_blocker(const std::filesystem::path& file,
                                        const std::string& location, bool appended_in_place = false,
                                        std::size_t limit = data_file_limit);

}  // namespace quarn
