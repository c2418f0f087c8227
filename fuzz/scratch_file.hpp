// One scratch folder per fuzzing process, in memory-backed storage when there is any, since
// every input is written to disk.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace quarn {

inline const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path folder = [] {
        // /dev/shm may be missing or not writable (a normal user in a chroot): then the
        // temporary folder.
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        std::string tried;
        for (const std::filesystem::path& base : {std::filesystem::path("/dev/shm"), temp}) {
            if (base.empty()) continue;
            std::string name = (base / "quarn-fuzz-XXXXXX").string();
            if (::mkdtemp(name.data()) == nullptr) {
                tried += " " + base.string() + " (" + std::strerror(errno) + ")";
                continue;
            }
            static const std::string remove = name;
            std::atexit([] { std::filesystem::remove_all(remove); });
            return std::filesystem::path(name);
        }
        // Not a finding of the code under test, so said plainly rather than crashing in it.
        std::fprintf(stderr, "fuzz: no scratch folder could be made in:%s\n", tried.c_str());
        std::exit(2);
    }();
    return folder;
}

}  // namespace quarn
