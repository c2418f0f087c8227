/*
 * Reads the playing folder for the server's pages and gives back text: the high-score list as JSON
 * members without enclosing braces, and the results as CSV bytes. A FatalError while the list is
 * read becomes an "error" member, so it does not leave as an exception. The cache puts a stat in
 * front of the list reading and keeps the last text, while the results are read whole on each
 * call.
 */
#include "serve/classroom_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "app/command.hpp"
#include "console/web/web_messages.hpp"
#include "data/fatal_error.hpp"
#include "data/file_descriptor.hpp"
#include "data/file_names.hpp"
#include "data/high_score_file.hpp"
#include "data/results_file.hpp"

namespace quarn {

namespace fs = std::filesystem;

std::optional<std::string> read_whole_file(const fs::path& file) {
    // Opening a FIFO for reading would otherwise wait for a writer; with O_NONBLOCK it returns at
    // once, and the fstat on the open descriptor then refuses it.
    Fd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (!fd.valid() || fstat(fd.fd, &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode)) {
        // The fstat succeeded and so left no errno of its own, yet callers tell a missing file
        // from other failures by it.
        errno = EINVAL;
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = read(fd.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

std::string places_json(const fs::path& folder) {
    try {
        const fs::path file = data_file(folder, high_score_file);
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return "\"error\":" + json_string(file.filename().string() + " is not a file");
        std::string out = "\"shown\":" + std::to_string(high_score_places_shown) + ",\"places\":[";
        bool first = true;
        for (const HighScoreRow& r : high_score_rows(folder)) {
            out += first ? "[" : ",[";
            first = false;
            out += std::to_string(r.place) + "," + json_cp437_string(r.name) + "," +
                   json_cp437_string(r.date) + "," + json_cp437_string(r.score) + "]";
        }
        return out + "]";
    } catch (const FatalError& e) {
        return "\"error\":" + json_string(report_line(e, folder));
    }
}

const std::string& ListCache::places() {
    const Identity now = identity();
    // A missing list gives the default Identity, which equals the initial shown_, so known_ is
    // what makes the first call read.
    if (!known_ || !(now == shown_)) {
        // Looked at before the read: a change during it shows at the next poll.
        places_ = places_json(folder_);
        shown_ = now;
        known_ = true;
    }
    return places_;
}

ListCache::Identity ListCache::identity() const {
    struct stat st {};
    if (stat(data_file(folder_, high_score_file).c_str(), &st) != 0) return {};
    const auto ns = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return {true, st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

std::optional<std::string> results_records(const fs::path& folder, std::string& why) {
    std::optional<std::string> csv = read_whole_file(folder / results_file);
    if (!csv && errno != ENOENT) {
        why = "cannot read " + std::string(results_file) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The cut falls after the last CRLF: in "A\r\n1\r\n2" it is found at 4, so 6 bytes stay and
    // the unfinished "2" goes. With no CRLF at all the answer is the header alone.
    const std::size_t end = csv ? csv->rfind("\r\n") : std::string::npos;
    if (end == std::string::npos)
        csv = std::string(results_header) + "\r\n";
    else
        csv->resize(end + 2);
    return csv;
}

}  // namespace quarn
