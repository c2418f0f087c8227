// The data files the game is supplied with: their names, and the folder their copies are in.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace quarn {

// The three files of a playing folder, in the spelling the supplied copies have.
inline constexpr const char* data_file_names[] = {"Quarn.Dat", "QDNUM.DAT", "TOP.DAT"};

// The folder of the supplied data files: beside the program first (the install's data folder
// at its relative place from the program's folder, which the build tree mirrors), then the
// compiled-in install folder. None when neither holds the three files.
std::optional<std::filesystem::path> supplied_data_folder();

// Where the supplied files may be, in that order: the install's data folder at its relative
// place from the program's own folder, then the compiled-in install folder. The page's files
// are looked for there too.
std::vector<std::filesystem::path> supplied_places();

}  // namespace quarn
