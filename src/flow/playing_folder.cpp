/*
 * Decides which folder the game plays in and fills it with the data files it lacks.
 * choose_playing_folder takes the named folder, else the starting folder if it holds data files,
 * else the per-user one. seed_playing_folder then makes the folder and copies in what is missing
 * from the set that supplied_data_folder finds. The file helpers hand back errno values; what
 * cannot be mended is thrown as a FolderError whose text already carries the program's name.
 */
#include "flow/playing_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "data/file_names.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// One missing file rules the folder out. The error code overload keeps an unreadable path from
// throwing; it just counts as not held.
bool holds_all(const fs::path& folder) {
    std::error_code ec;
    for (const char* name : data_file_names)
        if (!fs::is_regular_file(folder / name, ec)) return false;
    return true;
}

std::string error_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

[[noreturn]] void cannot_seed(const fs::path& folder, const char* name, const std::string& why) {
    throw FolderError("quarn-drill: cannot copy " + std::string(name) + " into " + folder.string() +
                      ": " + why);
}

// The whole file; gives 0 or the errno.
int read_file(const fs::path& file, std::string& out) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is kept before close, which may change it.
            const int err = n < 0 ? errno : 0;
            ::close(fd);
            return err;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Gives 0 or the errno. A write may take only part: of 10000 bytes with 4096 taken, the view
// shrinks to the 5904 left and the loop goes on. The fsync comes before the caller links the file
// to its real name.
int write_file(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A write of nothing sets no errno, and trying again could loop for ever, so it is
        // reported as a full disk.
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The copy is written whole under a temporary name and then linked to its own name, which
// fails rather than replace a file that has appeared there meanwhile: the folder only ever
// holds whole files, and never loses one a player already has.
void copy_in(const fs::path& from, const fs::path& folder, const char* name) {
    std::string bytes;
    // Read before the temporary file is made, so a failure here leaves nothing to remove.
    if (const int err = read_file(from / name, bytes))
        cannot_seed(folder, name, (from / name).string() + ": " + error_text(err));
    // The temporary file sits in the target folder because a hard link cannot cross file systems.
    // mkostemp replaces the six X's in place, hence the writable string.
    std::string temp = (folder / ("." + std::string(name) + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) cannot_seed(folder, name, error_text(errno));
    // The mask can only be read by setting it, so it is put back at once. mkostemp creates the
    // file for its owner alone; with a mask of 022 the fchmod below makes it 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int err = ::fchmod(fd, 0666 & ~mask) == 0 ? write_file(fd, bytes) : errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    // EEXIST counts as success: the file that appeared first stays, and only the temporary name is
    // removed.
    if (err == 0 && ::link(temp.c_str(), (folder / name).c_str()) != 0 && errno != EEXIST)
        err = errno;
    ::unlink(temp.c_str());
    // Thrown only after the unlink, so a failed copy does not leave its temporary file behind.
    if (err != 0) cannot_seed(folder, name, error_text(err));
}

fs::path made_absolute(const fs::path& folder) {
    std::error_code ec;
    const fs::path full = fs::absolute(folder, ec);
    if (ec) return folder;
    // Works on the text alone, without following links. "/srv/quiz/" has an empty last part and
    // becomes "/srv/quiz", while "/" has no relative part and stays as it is.
    fs::path normal = full.lexically_normal();
    // "dir/" names the same folder as "dir"; the reports read better without the slash.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

}  // namespace

std::optional<fs::path> supplied_data_folder() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // QUARN_BIN_TO_DATA must be relative to the program's folder: joining an absolute path
        // would replace that folder.
        const fs::path beside = (program.parent_path() / QUARN_BIN_TO_DATA).lexically_normal();
        if (holds_all(beside)) return beside;
    }
    if (holds_all(QUARN_DATA_DIR)) return fs::path(QUARN_DATA_DIR);
    return std::nullopt;
}

// A single data file is enough here, unlike in holds_all, so a partly filled folder is still taken
// as the place to play.
bool holds_data_files(const fs::path& folder) {
    std::error_code ec;
    for (const char* name : data_file_names)
        if (fs::exists(data_file(folder, name), ec)) return true;
    return false;
}

fs::path user_data_folder() {
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directory rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "quarn-drill";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        throw FolderError(
            "quarn-drill: HOME is not set, so there is no per-user data folder; start the game "
            "in a folder that holds its data files, or name one with --folder DIR");
    return fs::path(home) / ".local" / "share" / "quarn-drill";
}

PlayingFolder choose_playing_folder(const std::optional<fs::path>& named, const fs::path& start) {
    if (named) return {made_absolute(*named), true};
    if (holds_data_files(start)) return {made_absolute(start), false};
    return {made_absolute(user_data_folder()), true};
}

void seed_playing_folder(const fs::path& folder, const std::optional<fs::path>& supplied) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw FolderError("quarn-drill: cannot make the data folder " + folder.string() + ": " +
                          (ec ? ec.message() : error_text(ENOTDIR)));
    for (const char* name : data_file_names) {
        // Files already there are skipped, so a missing supplied set matters only when something
        // has to be copied.
        if (fs::exists(data_file(folder, name), ec)) continue;
        if (!supplied)
            cannot_seed(folder, name,
                        "the supplied data files were not found (looked beside the program "
                        "and in " QUARN_DATA_DIR ")");
        copy_in(*supplied, folder, name);
    }
}

}  // namespace quarn
