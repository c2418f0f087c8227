// A throw-away folder for high-score files, and the record bytes the tests compare with.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "console/screen.hpp"
#include "data/high_score_file.hpp"

namespace quarn::test {

struct ScoreFolder {
    ScoreFolder() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() /
               ("quarn-scores-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~ScoreFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScoreFolder(const ScoreFolder&) = delete;
    ScoreFolder& operator=(const ScoreFolder&) = delete;

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every file in the folder in name order, to show that nothing else was left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::filesystem::path path;
};

// One record as the file holds it.
inline std::string record(const std::string& name, const std::string& date, float score) {
    std::string digits = format_number(score);
    if (digits[0] == ' ') digits.erase(0, 1);
    return "\"" + name + "\",\"" + date + "\"," + digits + "\r\n";
}

inline std::string records(const std::vector<HighScoreEntry>& entries) {
    std::string out;
    for (const HighScoreEntry& e : entries) out += record(e.name, e.date, e.score);
    return out;
}

inline const HighScoreEntry empty_entry{};

}  // namespace quarn::test

namespace quarn {
// Readable failures.
inline void PrintTo(const HighScoreEntry& e, std::ostream* os) {
    *os << "{\"" << e.name << "\", \"" << e.date << "\", " << e.score << "}";
}
}  // namespace quarn
