// quarn-drill: the verse-finding quiz in a terminal.
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "app/command.hpp"
#include "console/console.hpp"
#include "console/terminal/terminal_platform.hpp"
#include "flow/steps.hpp"

int main(int argc, char* argv[]) {
    // Past a file-size limit a write fails with EFBIG and reaches the fatal error report,
    // instead of the signal killing the program with the terminal still raw.
    std::signal(SIGXFSZ, SIG_IGN);
    const bool has_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    return quarn::run_command(argc, argv, ".", has_terminal, std::cout, std::cerr,
                              [](const std::filesystem::path& folder) {
                                  return quarn::run_in_terminal([&](quarn::Platform& platform) {
                                      quarn::Console con(platform);
                                      quarn::Game game(con, folder);
                                      return quarn::run_game(game);
                                  });
                              });
}
