#include "data/high_score_file.hpp"

#include <algorithm>

#include "data/file_names.hpp"
#include "data/record_file.hpp"

namespace quarn {

namespace {

int load_from(HighScoreTable& table, RecordReader& reader) {
    std::vector<HighScoreEntry> loaded;
    while (!reader.at_end()) {
        HighScoreEntry entry;
        entry.name = reader.read_text();
        entry.date = reader.read_text();
        entry.score = reader.read_number();
        loaded.push_back(std::move(entry));
    }
    reader.close();
    const int n = static_cast<int>(loaded.size());
    loaded.resize(std::max<std::size_t>(loaded.size(), high_score_positions));
    table.entries = std::move(loaded);
    return n;
}

}  // namespace

int load_high_scores(HighScoreTable& table, const std::filesystem::path& folder,
                     std::string_view file_name) {
    RecordReader reader(data_file(folder, file_name));
    return load_from(table, reader);
}

int load_high_scores_if_any(HighScoreTable& table, const std::filesystem::path& folder,
                            std::string_view file_name) {
    RecordReader reader(data_file(folder, file_name), true);
    return load_from(table, reader);
}

void append_high_score(const std::filesystem::path& folder, std::string_view name,
                       std::string_view date, float score) {
    RecordWriter writer(data_file(folder, high_score_file_alt), WriteMode::append);
    writer.write_record({stored_text(name), stored_text(date), score});
    writer.close();
}

void rewrite_high_scores(const HighScoreTable& table, const std::filesystem::path& folder) {
    RecordWriter writer(data_file(folder, high_score_file_alt), WriteMode::replace);
    for (int p = 1; p <= high_scores_kept; ++p) {
        const HighScoreEntry& e = table.at(p);
        writer.write_record({stored_text(e.name), stored_text(e.date), e.score});
    }
    writer.close();
}

std::string stored_text(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '"', '\'');
    return out;
}

}  // namespace quarn
