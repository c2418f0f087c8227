#include "base/stop_signal.hpp"

#include <csignal>

#include "base/program_end.hpp"

namespace quarn {
namespace {
volatile std::sig_atomic_t noted = 0;
}

void note_stop_signal(int sig) {
    if (noted == 0) noted = sig;
}

void clear_stop_signal() {
    noted = 0;
}

int stop_signal_number() {
    return noted;
}

void end_if_stop_signal() {
    if (const int sig = noted; sig != 0) throw ProgramEnd{128 + sig, ""};
}

}  // namespace quarn
