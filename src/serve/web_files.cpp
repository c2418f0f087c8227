#include "serve/web_files.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view font_path = "/vga.ttf";
constexpr const char* installed_font = "/usr/share/fonts/pc/Px_IBM_VGA8.ttf";

bool is_file(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

}  // namespace

const std::vector<WebFile>& web_files() {
    static const std::vector<WebFile> table = {
        {"/", "index.html", "text/html; charset=utf-8"},
        {"/quarn.js", "quarn.js", "text/javascript; charset=utf-8"},
        {"/quarn.css", "quarn.css", "text/css; charset=utf-8"},
        {font_path, "vga.ttf", "font/ttf"},
    };
    return table;
}

const WebFile* web_file_for(std::string_view target) {
    const std::string_view path = target.substr(0, target.find('?'));
    for (const WebFile& entry : web_files())
        if (entry.path == path) return &entry;
    return nullptr;
}

std::optional<fs::path> web_folder() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside =
            (program.parent_path() / QUARN_BIN_TO_DATA / "web").lexically_normal();
        if (is_file(beside / "index.html")) return beside;
    }
    const fs::path installed = fs::path(QUARN_DATA_DIR) / "web";
    if (is_file(installed / "index.html")) return installed;
    return std::nullopt;
}

std::optional<fs::path> font_file(const fs::path& folder) {
    if (is_file(folder / "vga.ttf")) return folder / "vga.ttf";
    if (is_file(installed_font)) return fs::path(installed_font);
    return std::nullopt;
}

std::optional<fs::path> file_of(const WebFile& entry, const fs::path& folder) {
    if (entry.path == font_path) return font_file(folder);
    const fs::path file = folder / entry.file;
    if (is_file(file)) return file;
    return std::nullopt;
}

}  // namespace quarn
