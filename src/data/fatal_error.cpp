#include "data/fatal_error.hpp"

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
    return "Path/File access error";
}

std::string FatalError::text() const {
    return location.empty() ? message : message + " (" + location + ")";
}

std::string report_line(const FatalError& e, const std::filesystem::path& folder) {
    if (e.location.empty()) return e.text();
    return FatalError{e.message, e.location + " in " + folder.string()}.text();
}

void fatal_error(FileError error, std::string location) {
    fatal_error(std::string(message_of(error)), std::move(location));
}

void fatal_error(std::string message, std::string location) {
    throw FatalError{std::move(message), std::move(location)};
}

}  // namespace quarn
