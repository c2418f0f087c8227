// A terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) noted by the terminal's handlers, so
// that any wait of the program, not only the key waits, can end it at once; and the request
// that ends the waits of one game alone, which such a signal feeds.
#pragma once

#include <atomic>

namespace quarn {

// Async-signal-safe: records the first terminating signal that arrives.
void note_stop_signal(int sig);
// Forgets a noted signal (when the handlers are installed).
void clear_stop_signal();
// The noted signal's number, or 0.
int stop_signal_number();
// Throws ProgramEnd with status 128 + the signal's number when one has been noted.
void end_if_stop_signal();

// A request to end one game's waits (a lock wait, say) at once: made by whoever runs that game
// (a server whose page went away, a test), or by a terminating signal, which the whole process
// heeds. Safe to request from another thread.
class Cancel {
  public:
    // Asks the game to end with `status` at its next check.
    void request(int status) { requested_.store(status); }
    // The status to end with: this game's own request, else 128 + a noted signal; 0 while the
    // game may go on.
    int status() const;
    // Throws ProgramEnd with that status when there is one.
    void end_if_requested() const;

  private:
    std::atomic<int> requested_{0};
};

}  // namespace quarn
