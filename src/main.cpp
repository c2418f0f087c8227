// quarn-drill: the verse-finding quiz in a terminal, or served to web browsers.
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "app/command.hpp"
#include "app/options.hpp"
#include "console/console.hpp"
#include "console/terminal/terminal_platform.hpp"
#include "flow/steps.hpp"
#include "serve/server.hpp"

namespace {

int play_game(quarn::Platform& platform, const std::filesystem::path& folder) {
    quarn::Console con(platform);
    quarn::Game game(con, folder);
    return quarn::run_game(game);
}

// A served game: the same run, with the classroom of the page's player.
int play_served_game(quarn::Platform& platform, const std::filesystem::path& folder,
                     const quarn::Classroom& classroom) {
    quarn::Console con(platform);
    quarn::Game game(con, folder);
    game.classroom = &classroom;
    return quarn::run_game(game);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Past a file-size limit a write fails with EFBIG and reaches the fatal error report,
    // instead of the signal killing the program with the terminal still raw.
    std::signal(SIGXFSZ, SIG_IGN);
    const bool has_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    return quarn::run_command(
        argc, argv, ".", has_terminal, std::cout, std::cerr,
        [](const std::filesystem::path& folder) {
            return quarn::run_in_terminal(
                [&](quarn::Platform& platform) { return play_game(platform, folder); });
        },
        [](const quarn::Options& options, const quarn::PlayingFolderChooser& folder) {
            quarn::ServeSettings settings;
            settings.listen = *options.serve;
            settings.max_players = options.max_players;
            settings.user = options.user;
            if (options.teacher_key_file) settings.teacher_key_file = *options.teacher_key_file;
            settings.idle_minutes = options.idle_minutes;
            settings.idle_minutes_text = options.idle_minutes_text;
            settings.hosts = options.hosts;
            settings.quiet = options.quiet;
            settings.store = options.store;
            return quarn::serve(settings, folder, play_served_game, std::cout, std::cerr);
        });
}
