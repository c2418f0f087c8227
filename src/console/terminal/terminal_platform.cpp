#include "console/terminal/terminal_platform.hpp"

#include <unistd.h>

#include <cstdio>

namespace quarn {

int run_in_terminal(const std::function<int(Platform&)>&) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("quarn-drill: needs a terminal on standard input and output\n", stderr);
        return 2;
    }
    std::fputs("quarn-drill: the terminal side is not built yet\n", stderr);
    return 1;
}

}  // namespace quarn
