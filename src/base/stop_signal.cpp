/*
 * Holds one signal number for the whole process, written by note_stop_signal and read at the
 * waits' checks, where it becomes a ProgramEnd.
 */
#include "base/stop_signal.hpp"

#include <csignal>

#include "base/program_end.hpp"

namespace quarn {
namespace {
volatile std::sig_atomic_t noted = 0;
}

void note_stop_signal(int sig) {
    // The first signal stays: 2 and then 15 leaves 2, so the status is 130.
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

int Cancel::status() const {
    if (const int own = requested_.load(); own != 0) return own;
    const int sig = noted;
    return sig != 0 ? 128 + sig : 0;
}

void Cancel::end_if_requested() const {
    if (const int s = status(); s != 0) throw ProgramEnd{s, ""};
}

}  // namespace quarn
