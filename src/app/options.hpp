// The command line: what the player asked for, read with getopt_long.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarn {

struct Translation;

enum class Action { play, help, version, scores, translation, serve, export_store, import_store };

struct Options {
    Action action = Action::play;
    // --folder DIR: the playing folder, named outright.
    std::optional<std::string> folder;
    // --translation NAME: the bank to make the folder's own, a supplied one or an installed
    // Bible module's (or "list"); the supplied one it names, if any.
    std::optional<std::string> translation;
    const Translation* supplied_translation = nullptr;
    // --serve [ADDRESS:]PORT: play in web browsers; --max-players, --user, --teacher-key-file,
    // --idle-minutes, --host and --quiet go with it.
    std::optional<std::string> serve;
    int max_players = 100;
    std::optional<std::string> user;
    std::optional<std::string> teacher_key_file;
    // --idle-minutes M: the number, and M as written, for the message that ends an idle game.
    double idle_minutes = 20;
    std::string idle_minutes_text = "20";
    // --host NAME, repeatable: the names the server answers for besides its own.
    std::vector<std::string> hosts;
    // --quiet: the server writes no log lines.
    bool quiet = false;
    // --store URI: the class's counter, list and results in PostgreSQL, for --serve, --scores,
    // --export DIR and --import DIR (the folder those two name).
    std::optional<std::string> store;
    std::optional<std::string> transfer_folder;
};

// Reads the arguments. On a mistake gives false and the one line to show on standard error.
// --help (-h) wins over everything else on the line, mistakes included; then the first mistake
// is refused; --version (-V) wins over the rest; --scores and --translation are refused
// together; the last --folder and the last --translation count.
bool parse_options(int argc, char* const argv[], Options& out, std::string& error);

// The text of --help; `supplied` is where the supplied data files were found, if anywhere.
std::string usage_text(const std::optional<std::string>& supplied);
// The text of --version: the version, the licence's line and, when they were found, where the
// supplied data files are.
std::string version_text(const std::optional<std::string>& supplied);

}  // namespace quarn
