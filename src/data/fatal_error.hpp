// The failure path of the data files: a failed file operation ends the program with a report.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn {

enum class FileError {
    file_not_found = 53,
    input_past_end = 62,
    permission_denied = 70,
    path_access = 75,
    disk_full = 61,
};

// "File not found", "Input past end of file", ...
std::string_view message_of(FileError error);

struct FatalError {
    // What went wrong, for example "File not found".
    std::string message;
    // The file and what was being done with it, for example "reading Quarn.Dat".
    std::string location;
    // The report's one line: the message followed by the location in brackets.
    std::string text() const;
};

// The report's line for a program that names its playing folder too, which the file's name
// alone does not tell.
std::string report_line(const FatalError& e, const std::filesystem::path& folder);

[[noreturn]] void fatal_error(FileError error, std::string location);
[[noreturn]] void fatal_error(std::string message, std::string location);

// Ends the program through fatal_error with the message for the errno `err` ("File not
// found", "Permission denied", "Disk full", "File too large", ...) and `location`.
[[noreturn]] void fail_file(int err, const std::string& location);

// Ends the program through fatal_error for a file with other names (hard links) that the game
// would have to write into itself where others can reach it.
[[noreturn]] void refuse_linked(const std::string& location);

}  // namespace quarn
