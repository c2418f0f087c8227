// The state of a whole run, owned by the step loop and handed to every step.
#pragma once

#include <filesystem>
#include <string>

#include "console/console.hpp"
#include "data/verse_bank.hpp"
#include "drill/one_player_game.hpp"
#include "scores/high_score_file.hpp"
#include "verses/random_generator.hpp"
#include "verses/verse_picker.hpp"

namespace quarn {

// What a finished game hands to the high-score check.
struct Candidate {
    bool two_player = false;
    float score = 0;
    std::string name;  // two players: the winner's name as typed
};

struct Game {
    explicit Game(Console& c, std::filesystem::path data_folder = ".")
        : con(c), folder(std::move(data_folder)) {}

    Console& con;
    // Where the data files are looked up: the current folder when playing.
    std::filesystem::path folder;

    // --- data files and verse choice ---
    float run_counter = 0;
    RandomGenerator rng;
    VerseBank bank;
    UsedVerseIds used;

    // --- one-player game ---
    OnePlayerGame one_player;

    // --- two-player game ---

    // --- high scores ---
    Candidate candidate;
    HighScoreTable high_scores;
};

}  // namespace quarn
