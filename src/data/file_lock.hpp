// The lock that makes each read-modify-write of a data file one step for every game playing in
// the same folder: an exclusive lock on a lock file beside the data file, which outlives the
// rename of a replace.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace quarn {

// Longer than any write of a data file takes, even on a slow network folder; short enough
// that a player facing a stuck game is told why nothing moves.
inline constexpr std::chrono::milliseconds lock_wait{10'000};

// The lock file of a data file: ".NAME.lock" in upper case beside the file a link points to,
// so every spelling of the name and every link to the file share one lock.
std::filesystem::path lock_file_of(const std::filesystem::path& file);

// Holds the lock of `file` from construction to destruction. Waits, sleeping, up to `wait`
// for another holder to let go; past that, the fatal error "File in use by another game" with
// `location`. A terminating signal ends the wait at once (ProgramEnd). Locks nest within the
// program: a second FileLock on a file already held only counts. Where the file system keeps
// no locks, or the folder takes no lock file (nothing can be written there either), the
// operation goes on unlocked as it always did.
class FileLock {
  public:
    FileLock(const std::filesystem::path& file, const std::string& location,
             std::chrono::milliseconds wait = lock_wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }

  private:
    bool held_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

}  // namespace quarn
