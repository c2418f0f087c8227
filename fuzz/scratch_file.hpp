// One scratch file per fuzzing process, in memory-backed storage when there is any, since
// every input is written to disk.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quarn {

inline const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string name = (base / "quarn-fuzz-XXXXXX").string();
        std::filesystem::path made = ::mkdtemp(name.data());
        static const std::string remove = made.string();
        std::atexit([] { std::filesystem::remove_all(remove); });
        return made;
    }();
    return folder;
}

}  // namespace quarn
