// The lock that makes each read-modify-write of a data file one step for every game playing in
// the same folder: an exclusive lock on a lock file beside the data file, which outlives the
// rename of a replace.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "base/stop_signal.hpp"
#include "data/file_descriptor.hpp"

namespace quarn {

// Longer than any write of a data file takes, even on a slow network folder; short enough
// that a player facing a stuck game is told why nothing moves.
inline constexpr std::chrono::milliseconds lock_wait{10'000};

// The lock file of a data file: ".NAME.lock" in upper case beside the file a link points to,
// so every spelling of the name and every link to the file share one lock.
std::filesystem::path lock_file_of(const std::filesystem::path& file);

// Holds the lock of `file` from construction to destruction. Waits, blocked, up to `wait`
// for another holder to let go, and takes the lock the moment it is free; past that, the fatal
// error "File in use by another game" with `location`. A terminating signal ends the wait at
// once (ProgramEnd), and so does the game's `cancel`, within a second: a timer of the waiting
// thread wakes it at its bound and once a second to look, with a real-time signal (SIGRTMAX)
// whose handler is in place only while some thread waits. Every FileLock is a lock of its own, even
// within one program or thread: work that already holds a file's lock hands it down (WriteContext)
// instead of locking again. Where the file system keeps no locks, or the folder takes no lock file
// (nothing can be written there either), the operation goes on unlocked as it always did.
class FileLock {
  public:
    FileLock(const std::filesystem::path& file, const std::string& location,
             std::chrono::milliseconds wait = lock_wait, const Cancel* cancel = nullptr);
    // Lets the lock go even while a copy of its descriptor stays open (an append's, kept to
    // mark what was synced), since a copy would otherwise hold it.
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return lock_.valid(); }
    // The lock file, open while the lock is held; -1 when none.
    int descriptor() const { return lock_.fd; }

  private:
    Fd lock_;
};

// Ends the program through fatal_error, as FileLock would, when the lock of `file` could not be
// taken for want of rights (a lock file this user may not open, a link or a FIFO in its place);
// takes no lock and makes no file.
void check_lock_file(const std::filesystem::path& file, const std::string& location);

// What a write learns of the game it is part of: the lock that game already holds on the file
// (so that the write does not take it again), and the request that ends its lock waits.
struct WriteContext {
    const FileLock* held = nullptr;
    const Cancel* cancel = nullptr;
};

}  // namespace quarn
