// What the server reads of the playing folder for the pages: the high-score list as the
// projector and the teacher draw it, and RESULTS.CSV's whole records.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quarn {

// A file read whole without waiting: a FIFO or a device put in its place is refused, not
// waited on. None with errno when it cannot be read (ENOENT when it is not there).
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// The list's places as the projector and the teacher's page draw them: the JSON members
// "shown" and "places", or "error" when the list cannot be read.
std::string places_json(const std::filesystem::path& folder);

// What the projector polls every second: read again only when the list's file is another
// file or has changed (its device, inode, size and times), so that a poll costs a stat.
class ListCache {
  public:
    explicit ListCache(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::string& places();

  private:
    struct Identity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t mtime = 0, ctime = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    Identity identity() const;
    std::filesystem::path folder_;
    bool known_ = false;
    Identity shown_;
    std::string places_;
};

// RESULTS.CSV as it stands, whole records only: a record being appended right now is left for
// the next reading. Just the header when there is no file; none, with the reason, when it
// cannot be read.
std::optional<std::string> results_records(const std::filesystem::path& folder, std::string& why);

}  // namespace quarn
