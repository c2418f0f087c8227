#include "data/file_names.hpp"

#include <algorithm>
#include <system_error>

namespace quarn {
namespace {

char fold(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_but_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

std::filesystem::path data_file(const std::filesystem::path& folder, std::string_view name) {
    std::filesystem::path exact = folder / name;
    std::error_code ec;
    if (std::filesystem::exists(exact, ec)) return exact;
    // Several spellings can exist side by side on a case-sensitive system: take the first in
    // name order, so the same file is chosen every time.
    std::filesystem::path best;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (same_but_case(entry, name) && (best.empty() || entry < best.filename().string()))
            best = it->path();
    }
    return best.empty() ? exact : best;
}

}  // namespace quarn
