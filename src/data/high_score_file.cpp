#include "data/high_score_file.hpp"

#include <algorithm>
#include <cerrno>
#include <new>

#include "data/file_bytes.hpp"
#include "data/file_names.hpp"
#include "data/file_replace.hpp"
#include "data/record_file.hpp"

namespace quarn {

namespace {

// A hand-made list may be larger than memory holds: that ends in the report, as any file that
// cannot be read does.
int load_from(HighScoreTable& table, RecordReader& reader, std::string_view file_name) {
    std::vector<HighScoreEntry> loaded;
    try {
        while (!reader.at_end()) {
            HighScoreEntry entry;
            entry.name = reader.read_text();
            entry.date = reader.read_text();
            entry.score = reader.read_number();
            loaded.push_back(std::move(entry));
        }
        loaded.reserve(high_score_positions);
    } catch (const std::bad_alloc&) {
        loaded = {};
        fail_file(ENOMEM, "reading " + std::string(file_name));
    }
    reader.close();
    const int n = static_cast<int>(loaded.size());
    loaded.resize(std::max<std::size_t>(loaded.size(), high_score_positions));
    table.entries = std::move(loaded);
    return n;
}

}  // namespace

bool qualifies(const HighScoreTable& table, float score) {
    constexpr int positions_tested = 10;
    for (int p = 1; p <= positions_tested; ++p)
        if (table.at(p).score < score) return true;
    return false;
}

void sort_high_scores(HighScoreTable& table, int n) {
    // The order of exchange passes that swap only a strictly smaller score forward, in
    // O(n log n): a list of any length the file may hold sorts at once.
    std::stable_sort(
        table.entries.begin(), table.entries.begin() + n,
        [](const HighScoreEntry& a, const HighScoreEntry& b) { return a.score > b.score; });
}

int enter_high_score(HighScoreTable& table, int& n, const HighScoreEntry& entry) {
    if (n >= static_cast<int>(table.entries.size())) table.entries.emplace_back();
    table.at(++n) = entry;
    // Stable, and the new entry last among its equals: the first place after them is its own.
    int place = 1;
    for (int p = 1; p < n; ++p)
        if (table.at(p).score >= entry.score) ++place;
    sort_high_scores(table, n);
    return place;
}

int load_high_scores(HighScoreTable& table, const std::filesystem::path& folder,
                     std::string_view file_name) {
    const std::filesystem::path file = data_file(folder, file_name);
    RecordReader reader(file, false, high_score_file_limit);
    return load_from(table, reader, file.filename().string());
}

int load_high_scores_if_any(HighScoreTable& table, const std::filesystem::path& folder,
                            std::string_view file_name) {
    const std::filesystem::path file = data_file(folder, file_name);
    RecordReader reader(file, true, high_score_file_limit);
    return load_from(table, reader, file.filename().string());
}

void append_high_score(const std::filesystem::path& folder, std::string_view name,
                       std::string_view date, float score, const Cancel* cancel) {
    RecordWriter writer(data_file(folder, high_score_file_alt), WriteMode::append,
                        {nullptr, cancel});
    writer.write_record({stored_text(name), stored_text(date), score});
    writer.close();
}

void rewrite_high_scores(const HighScoreTable& table, const std::filesystem::path& folder,
                         const WriteContext& context, int kept) {
    const std::filesystem::path file = data_file(folder, high_score_file_alt);
    const std::string location = "replacing " + file.filename().string();
    std::string bytes;
    for (int p = 1; p <= kept; ++p) {
        const HighScoreEntry& e = table.at(p);
        bytes += encode_record({stored_text(e.name), stored_text(e.date), e.score});
    }
    // Games ending together: the first to rewrite writes the entries all of them appended, and
    // the others find the list already as they would write it.
    if (read_data_file(file, location, true) == bytes) return;
    replace_data_file(file, bytes, location, context);
}

std::string stored_text(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '"', '\'');
    return out;
}

}  // namespace quarn
