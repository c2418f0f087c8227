/*
 * Turns an errno or a fixed kind of failure into a thrown FatalError. Each path ends in the string
 * overload of fatal_error, the one place that throws. Nothing here exits the process: the
 * exception unwinds to whoever catches it, and text() or report_line then builds the line to show.
 */
#include "data/fatal_error.hpp"

#include <cerrno>
#include <utility>

namespace quarn {

std::string_view message_of(FileError error) {
    switch (error) {
        case FileError::file_not_found:
            return "File not found";
        case FileError::input_past_end:
            return "Input past end of file";
        case FileError::permission_denied:
            return "Permission denied";
        case FileError::path_access:
            return "Path/File access error";
        case FileError::disk_full:
            return "Disk full";
    }
    // Reached only by a value that is none of the enumerators; without a default, compilers can
    // warn of an unhandled one.
    return "Path/File access error";
}

std::string FatalError::text() const {
    return location.empty() ? message : message + " (" + location + ")";
}

std::string report_line(const FatalError& e, const std::filesystem::path& folder) {
    if (e.location.empty()) return e.text();
    // The folder joins the location inside the brackets: "File not found", "reading Quarn.Dat" and
    // /games give "File not found (reading Quarn.Dat in /games)".
    return FatalError{e.message, e.location + " in " + folder.string()}.text();
}

void fatal_error(FileError error, std::string location) {
    fatal_error(std::string(message_of(error)), std::move(location));
}

void fatal_error(std::string message, std::string location) {
    throw FatalError{std::move(message), std::move(location)};
}

void refuse_linked(const std::string& location) {
    fatal_error(
        "File has other links, which may lead to another user's file, and the folder forbids "
        "replacing it",
        location);
}

void fail_file(int err, const std::string& location) {
    // No case needs a break, as fatal_error never returns.
    switch (err) {
        case ENOENT:
            fatal_error(FileError::file_not_found, location);
        case EACCES:
        case EPERM:
        case EROFS:
            fatal_error(FileError::permission_denied, location);
        case ENOSPC:
        case EDQUOT:
            fatal_error(FileError::disk_full, location);
        case EFBIG:
            // Past the file-size limit (ulimit -f) or the file system's largest file.
            fatal_error("File too large", location);
        case ENOMEM:
            fatal_error("Out of memory", location);
        default:
            // ELOOP, which the folder walk gives for a refused link, lands here.
            fatal_error(FileError::path_access, location);
    }
}

}  // namespace quarn
