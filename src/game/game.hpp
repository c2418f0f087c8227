// The state of a whole run, owned by the step loop and handed to every step, with the records
// of each game mode inside it.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/stop_signal.hpp"
#include "console/console.hpp"
#include "data/high_score_file.hpp"
#include "data/verse_bank.hpp"
#include "game/classroom.hpp"
#include "verses/random_generator.hpp"
#include "verses/verse_picker.hpp"

namespace quarn {

// The answer being typed in a drill, in either game mode.
struct AnswerEntry {
    std::string text;      // every accepted key's whole text, in typing order
    int key_count = 1;     // one more than the keys in text
    int echo_column = 12;  // where the next key is echoed: first column + key count - 1
    Key last_key;          // the key just read, folded to upper case

    // What the judge compares: the first key count - 1 characters of the text.
    std::string answer() const;
};

struct OnePlayerGame {
    float score = 0;
    float drill = 1;  // 1 to 10
    PickedVerse picked;
    VerseRecord verse;      // the current drill's
    float countdown = 100;  // -1: the time is up
    AnswerEntry entry;
    int right = 0;  // drills answered right, for the classroom's results
};

// A name as every screen shows it: its first 10 characters, upper-cased.
std::string display_name(std::string_view name);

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
    // Ends this game's waits for a data file's lock when whoever runs the game asks it to.
    Cancel cancel;
    // Set when the game is served to a class: each new game then claims the folder's next run
    // counter, and each finished one is recorded in the results. Null in a terminal.
    const Classroom* classroom = nullptr;
    // The mode of the game under way, for the classroom's reports: 0 before the first choice.
    int players = 0;

    // --- data files and verse choice ---
    // Cleared when the player chose at start-up to play on although nothing can be saved: no
    // run counter, score or result is then written.
    bool saving = true;
    float run_counter = 0;
    int games_started = 0;  // in this run: what its exit adds to the file's last value
    RandomGenerator rng;
    VerseBank bank;
    UsedVerseIds used;

    // --- one-player game ---
    OnePlayerGame one_player;

    // --- two-player game ---
    // Lives for the whole run; the set-up replaces the names and resets the rest.
    struct TwoPlayerGame {
        std::array<std::string, 2> names;  // players 1 and 2, exactly as typed
        std::array<float, 2> scores{};     // may go below zero
        float drill = 1;                   // 1-10
        float points = 100;                // the running drill's countdown
        PickedVerse verse;                 // the running drill's verse and the id drawn
        std::array<int, 2> right{};        // drills each player answered right
    };
    TwoPlayerGame duel;

    // --- high scores ---
    Candidate candidate;
    HighScoreTable high_scores;
    // A line stands beside the screen (where the last entry went), to be cleared at the next game.
    bool noted = false;
};

}  // namespace quarn
