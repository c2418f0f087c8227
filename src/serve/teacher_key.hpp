// The key of the teacher's pages: made new at each start, or read from a file the teacher
// keeps, and compared so that the time taken tells nothing of it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// 128 bits from the system's random source as 32 lower-case hex digits; none, with the
// reason, when the source fails.
std::optional<std::string> new_teacher_key(std::string& why);

// The first line of `file`: 22 to 256 characters of A-Z a-z 0-9 - _ . ~. None, with the
// one line that says why, when the file cannot be read, is not a regular file, can be read or
// written by its group or by others (as ssh refuses a private key), or its first line is no
// such key or is plainly weak: fewer than 8 different characters, one character making half
// of it or more, or one shorter piece repeated.
std::optional<std::string> read_teacher_key(const std::filesystem::path& file, std::string& why);

// Whether `given` is `key`, in a time that depends on the key's length only: every byte is
// looked at, with no early exit, and a difference in length folded in.
bool same_key(std::string_view given, std::string_view key);

}  // namespace quarn
