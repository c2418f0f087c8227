// A playing folder of the supplied files for a served class, made in /tmp: the folder and its
// files open to everyone, so that the games can write them whoever they run as (nobody, when
// the tests run as root). Removed at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace quarn {

struct ClassFolder {
    std::filesystem::path path;
    ClassFolder() {
        namespace fs = std::filesystem;
        char name[] = "/tmp/quarn-class-XXXXXX";
        path = mkdtemp(name);
        for (const char* file : {"Quarn.Dat", "QDNUM.DAT", "TOP.DAT"})
            fs::copy_file(fs::path(QUARN_SOURCE_DIR) / "data" / file, path / file);
        fs::permissions(path, fs::perms::all);
        for (const auto& e : fs::directory_iterator(path))
            fs::permissions(e.path(), fs::perms::all);
    }
    ~ClassFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ClassFolder(const ClassFolder&) = delete;
    ClassFolder& operator=(const ClassFolder&) = delete;
    // The whole of one of its files.
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The first word its verse bank holds for a reference ("" when none).
    std::string first_word(const std::string& reference) const {
        std::ifstream in(path / "Quarn.Dat", std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            const std::size_t a = line.find('"'), b = line.find('"', a + 1);
            const std::size_t c = line.find('"', b + 1), d = line.find('"', c + 1);
            if (d != std::string::npos && line.substr(a + 1, b - a - 1) == reference)
                return line.substr(c + 1, d - c - 1);
        }
        return "";
    }
};

}  // namespace quarn
