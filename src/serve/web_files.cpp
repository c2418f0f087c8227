#include "serve/web_files.hpp"

#include "data/supplied_files.hpp"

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
        // The package's own icon, which every page names.
        {"/favicon.svg", "favicon.svg", "image/svg+xml"},
        {"/scores", "scores.html", "text/html; charset=utf-8"},
        {"/scores.js", "scores.js", "text/javascript; charset=utf-8"},
        {"/scores.css", "scores.css", "text/css; charset=utf-8"},
        {"/pages.js", "pages.js", "text/javascript; charset=utf-8"},
        // Served only with the teacher's key: the server looks at the key before this table.
        {"/teacher", "teacher.html", "text/html; charset=utf-8"},
        // The teacher's page's script and style: outside the teacher's path, which needs the
        // key that a script or style the page loads does not carry; they hold no secret.
        {"/class.js", "class.js", "text/javascript; charset=utf-8"},
        {"/class.css", "class.css", "text/css; charset=utf-8"},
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
    for (const fs::path& place : supplied_places())
        if (is_file(place / "web" / "index.html")) return place / "web";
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
