// The one exception that ends the program abnormally; main restores the terminal and exits.
#pragma once

#include <string>

namespace quarn {

struct ProgramEnd {
    int status = 1;
    std::string message;  // printed on standard error once the terminal is restored; may be empty
};

}  // namespace quarn
