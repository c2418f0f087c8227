#include "data/temp_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "base/letter_case.hpp"
#include "data/data_path.hpp"

namespace quarn {

TempFile make_temp_file(int folder, const std::string& name, mode_t mode, int& err) {
    constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int tries = 100;
    for (int t = 0; t < tries; ++t) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
            // Only where the system has no random source yet: names unlikely to meet.
            const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
            for (std::size_t i = 0; i < sizeof random; ++i)
                random[i] = static_cast<unsigned char>((now >> (i * 5)) ^ (::getpid() >> i) ^ t);
        }
        // Built in steps: GCC 12 at -O3 warns falsely about `"." + std::string(...)`.
        std::string temp = ".";
        temp += name;
        temp += '.';
        for (const unsigned char r : random) temp += letters[r % (sizeof letters - 1)];
        Fd fd{::openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       mode)};
        if (fd.valid()) {
            (void)::flock(fd.fd, LOCK_EX | LOCK_NB);  // held until the descriptor closes
            return {std::move(fd), temp};
        }
        if (errno != EEXIST) {
            err = errno;
            return {};
        }
    }
    err = EEXIST;
    return {};
}

void remove_temp(int folder, const TempFile& temp) {
    if (temp.fd.valid() && still_named(folder, temp.name, temp.fd.fd))
        ::unlinkat(folder, temp.name.c_str(), 0);
}

namespace {

bool is_temp_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A temporary name the game makes for the data file `name`, the name in any letter case: "." +
// name + "." and six letters or digits, for the file itself and for its copies, whose names are
// the data file's with ".bak" (a verse bank's backup) or "." and a number (the list's backups)
// added.
bool is_temp_name_of(const std::string& entry, const std::string& name) {
    constexpr std::size_t suffix = 6;
    if (entry.size() < name.size() + 2 + suffix || entry[0] != '.') return false;
    if (to_upper(entry.substr(1, name.size())) != to_upper(name)) return false;
    const std::size_t tail = entry.size() - suffix;
    if (entry[tail - 1] != '.') return false;
    for (std::size_t i = tail; i < entry.size(); ++i)
        if (!is_temp_letter(entry[i])) return false;
    // What stands between the name and the six letters: nothing, ".bak" or "." and digits.
    const std::string middle = entry.substr(1 + name.size(), tail - 1 - (1 + name.size()));
    if (middle.empty() || to_upper(middle) == ".BAK") return true;
    return middle.size() > 1 && middle[0] == '.' &&
           middle.find_first_not_of("0123456789", 1) == std::string::npos;
}

// Whether this user may remove `st` from `folder`: in a sticky folder only its owner (or the
// folder's, or root) may, and a leftover of another user's is left as it is.
bool may_remove(int folder, const struct stat& st) {
    struct stat holder {};
    const uid_t me = ::geteuid();
    return ::fstat(folder, &holder) == 0 &&
           ((holder.st_mode & S_ISVTX) == 0 || st.st_uid == me || holder.st_uid == me || me == 0);
}

bool is_stale(int folder, const std::string& entry) {
    using namespace std::chrono_literals;
    struct stat st {};
    if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        !may_remove(folder, st))
        return false;
    const auto age = std::chrono::system_clock::now() -
                     std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
    if (age > 24h) return true;
    if (age < 1min) return false;
    // Its writer holds its flock for as long as it lives; one this user cannot open waits for
    // the day.
    Fd f{::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    return f.valid() && ::flock(f.fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

void remove_stale_temp_files(int folder, const std::string& name) {
    const int copy = ::dup(folder);  // fdopendir takes the descriptor over
    if (copy < 0) return;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (is_temp_name_of(entry, name) && is_stale(folder, entry)) stale.push_back(entry);
    }
    ::closedir(dir);
    for (const std::string& entry : stale) ::unlinkat(folder, entry.c_str(), 0);
}

}  // namespace quarn
