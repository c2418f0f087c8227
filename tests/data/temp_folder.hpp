// A fresh folder for one test's data files, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Each instance owns one directory on disk, from constructor to destructor, and the methods
// resolve their names against its path.
struct TempFolder {
    std::filesystem::path path;

    TempFolder() {
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer.
        std::string name = (std::filesystem::temp_directory_path() / "quarn-test-XXXXXX").string();
        path = ::mkdtemp(name.data());
    }
    ~TempFolder() {
        // Taking an error code keeps a failed removal from throwing out of the destructor, which
        // would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    void write(std::string_view name, std::string_view bytes) const {
        // The temporary stream closes with this statement, so a later read sees the bytes; an
        // existing file is replaced.
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::string read(std::string_view name) const {
        std::ifstream in(path / name, std::ios::binary);
        // A missing file reads as an empty string, just like an empty one.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool has(std::string_view name) const { return std::filesystem::exists(path / name); }
    // Names of everything in the folder, sorted, one string joined by blanks.
    std::string listing() const {
        std::string out;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path))
            names.push_back(e.path().filename().string());
        // Directory iteration has no specified order.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
        return out;
    }
};

}  // namespace quarn
