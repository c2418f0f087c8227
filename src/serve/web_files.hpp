// The few files the server hands out: the page, its script, its style and its font, the
// projector's page and the teacher's, found once at start-up and kept in memory. No part of a
// request ever reaches a file name: a request's path is only looked up in this fixed table.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

struct WebFile {
    std::string_view path;          // as requested, e.g. "/quarn.js"
    std::string_view file;          // its name in the web folder
    std::string_view content_type;  // the Content-Type it is served with
};

// The table of paths served from files; "/play" is the WebSocket and not among them.
const std::vector<WebFile>& web_files();

// The entry of a request target (its query, if any, left aside), or none.
const WebFile* web_file_for(std::string_view target);

// The page's folder: "web" beside the supplied data files (at the same path from the program's
// folder, which the build tree mirrors), else in the compiled-in data folder; the first that
// holds the page. None when neither does.
std::optional<std::filesystem::path> web_folder();

// The font file: vga.ttf in the web folder when it is there, else the Px IBM VGA8 font that
// Debian's fonts-pc installs. None when neither is there.
std::optional<std::filesystem::path> font_file(const std::filesystem::path& folder);

// The file of an entry: the font by font_file, any other from the web folder.
std::optional<std::filesystem::path> file_of(const WebFile& entry,
                                             const std::filesystem::path& folder);

}  // namespace quarn
