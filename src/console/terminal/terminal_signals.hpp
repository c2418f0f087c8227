// The signals of a terminal program, for the time the terminal is ours: their handlers note
// them and wake the main flow through a self-pipe; the main flow acts on them.
#pragma once

#include <array>
#include <csignal>

namespace quarn {

// Installs the handlers (before curses starts, so that curses leaves these signals to us) and
// the self-pipe; gives the old handlers back when it goes. One at a time.
class SignalGuard {
  public:
    SignalGuard();
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    // The read end of the self-pipe: readable once a signal has arrived.
    int wake_fd() const { return pipe_fds_[0]; }
    // Empties the self-pipe.
    void drain() const;

    // Each says whether its signal arrived since it was last asked, and forgets it.
    bool take_resized() const;    // SIGWINCH
    bool take_continued() const;  // SIGCONT
    bool take_suspend() const;    // SIGTSTP

    // Stops the process as SIGTSTP would without our handler, the whole process group when
    // asked; returns once it is continued, with the signals of the stop forgotten.
    void stop_process(bool whole_group) const;

  private:
    std::array<struct sigaction, 7> old_{};
    int pipe_fds_[2] = {-1, -1};
};

}  // namespace quarn
