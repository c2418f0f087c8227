// A terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) noted by the terminal's handlers, so
// that any wait of the program, not only the key waits, can end it at once.
#pragma once

namespace quarn {

// Async-signal-safe: records the first terminating signal that arrives.
void note_stop_signal(int sig);
// Forgets a noted signal (when the handlers are installed).
void clear_stop_signal();
// The noted signal's number, or 0.
int stop_signal_number();
// Throws ProgramEnd with status 128 + the signal's number when one has been noted.
void end_if_stop_signal();

}  // namespace quarn
