#include "data/results_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/number_text.hpp"
#include "data/data_path.hpp"
#include "data/fatal_error.hpp"
#include "data/file_append.hpp"
#include "data/file_bytes.hpp"
#include "data/file_lock.hpp"
#include "data/file_names.hpp"
#include "data/file_replace.hpp"

namespace quarn {

namespace {

// The number as the game prints it, without the blank of its sign place. A number is no
// formula, so a negative score keeps its bare minus and stays a number in the spreadsheet.
std::string csv_number(float value) {
    std::string text = format_number(value);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

}  // namespace

std::string csv_text(std::string_view text) {
    std::string cell;
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
        cell += '\'';
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string iso_local_time(std::time_t t) {
    std::tm local{};
    if (!::localtime_r(&t, &local)) return {};
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string text(buf, n);
    // %z gives +0100; ISO 8601's extended form has the colon.
    if (text.size() >= 5) text.insert(text.size() - 2, ":");
    return text;
}

std::string result_line(const GameResult& r) {
    const bool two = r.players == 2;
    std::string line = iso_local_time(r.time);
    line.append(",").append(csv_text(r.joining_name));
    line.append(",").append(std::to_string(r.players));
    line.append(",").append(two ? csv_text(r.names[0]) : "");
    line.append(",").append(two ? csv_text(r.names[1]) : "");
    line.append(",").append(csv_number(r.scores[0]));
    line.append(",").append(two ? csv_number(r.scores[1]) : "");
    line.append(",").append(std::to_string(r.right[0]));
    line.append(",").append(two ? std::to_string(r.right[1]) : "");
    line.append(",").append(r.entered_list ? "yes" : "no");
    // Added at the end, so that a reader of the first ten columns reads on as before.
    line.append(",").append(r.live_drills > 0 ? "yes" : "no");
    line.append(",").append(r.live_drills > 0 ? std::to_string(r.live_drills) : "");
    line.append("\r\n");
    return line;
}

void append_result(const std::filesystem::path& folder, const GameResult& result,
                   const Cancel* cancel) {
    const std::filesystem::path file = data_file(folder, results_file);
    const std::string location = "appending to " + file.filename().string();
    Appended appended;
    {
        // Under the lock only the look at the file's end and one write; the sync comes once the
        // lock is let go, so that the games of a class ending together share it.
        const FileLock lock(file, location, lock_wait, cancel);
        const DataPath at = resolve_data_path(file, location);
        // O_NOFOLLOW: a link put in place since the look above is refused, not followed;
        // O_NONBLOCK: a FIFO fails at once instead of holding the game.
        Fd f{::openat(at.folder.fd, at.name.c_str(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666)};
        if (!f.valid()) fail_file(errno, location);
        struct stat st {};
        if (::fstat(f.fd, &st) != 0) fail_file(errno, location);
        if (!S_ISREG(st.st_mode)) fatal_error(FileError::path_access, location);

        const off_t old_size = st.st_size;
        // What goes after `last`, the file's last byte, for a file of `size` bytes.
        const auto added = [&](off_t size, char last) {
            std::string bytes;
            if (size == 0) {
                bytes.append(results_header).append("\r\n");
            } else if (last != '\n') {
                // A hand-edited file whose last line lost its line end: the record starts a line
                // of its own all the same.
                bytes += "\r\n";
            }
            return bytes + result_line(result);
        };
        if (!sole_name(at.folder.fd, at.name, f.fd)) {
            // Another name (a hard link) may be someone's own file: never appended to, but
            // replaced by a file of this folder's own, or refused where the folder forbids that.
            std::string whole = read_data_file(file, location, true).value_or("");
            whole += added(static_cast<off_t>(whole.size()), whole.empty() ? '\n' : whole.back());
            if (const int e = f.close()) fail_file(e, location);
            replace_data_file(file, whole, location, {&lock, cancel});
            return;
        }
        char last = '\n';
        if (old_size > 0 && ::pread(f.fd, &last, 1, old_size - 1) < 0) fail_file(errno, location);
        const std::string bytes = added(old_size, last);

        if (const int err = write_all_at(f.fd, bytes, old_size)) {
            // Back to the whole lines it held: no reader ever sees half a record for long.
            if (::ftruncate(f.fd, old_size) == 0) ::fsync(f.fd);
            fail_file(err, location);
        }
        appended = appended_to(std::move(f), old_size + static_cast<off_t>(bytes.size()), lock);
    }
    // A sync that fails is told, and the line left: other games' lines may follow it by now.
    sync_appended(appended, location);
}

}  // namespace quarn
