// quarn-drill: the verse-finding quiz in a terminal.
#include "console/console.hpp"
#include "console/terminal/terminal_platform.hpp"
#include "flow/steps.hpp"

int main() {
    return quarn::run_in_terminal([](quarn::Platform& platform) {
        quarn::Console con(platform);
        quarn::Game game(con);
        return quarn::run_game(game);
    });
}
