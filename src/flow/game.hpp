// The state of a whole run, owned by the step loop and handed to every step.
#pragma once

#include <filesystem>

#include "console/console.hpp"

namespace quarn {

struct Game {
    explicit Game(Console& c, std::filesystem::path data_folder = ".")
        : con(c), folder(std::move(data_folder)) {}

    Console& con;
    // Where the data files are looked up: the current folder when playing.
    std::filesystem::path folder;

    // --- data files and verse choice ---

    // --- one-player game ---

    // --- two-player game ---

    // --- high scores ---
};

}  // namespace quarn
