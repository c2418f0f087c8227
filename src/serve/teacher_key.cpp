#include "serve/teacher_key.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "data/file_descriptor.hpp"

namespace quarn {

namespace {

constexpr std::size_t key_bytes = 16;
constexpr std::size_t shortest_key = 22;  // about 128 bits in the characters allowed
constexpr std::size_t longest_key = 256;

bool key_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

// The rule a key of the teacher's own must pass: at least 8 different characters, none of them
// half of the key or more, and not one shorter piece repeated
// (the key's end may be a part of the piece). A key of 32 random hex digits
// fails it about once in 30 million.
bool weak_key(std::string_view key) {
    std::array<std::size_t, 256> count{};
    std::size_t different = 0;
    for (const char c : key) {
        std::size_t& n = count[static_cast<unsigned char>(c)];
        if (n++ == 0) ++different;
        if (2 * n >= key.size()) return true;
    }
    if (different < 8) return true;
    for (std::size_t piece = 1; 2 * piece <= key.size(); ++piece) {
        bool repeated = true;
        for (std::size_t i = piece; i < key.size() && repeated; ++i)
            repeated = key[i] == key[i - piece];
        if (repeated) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> new_teacher_key(std::string& why) {
    std::array<unsigned char, key_bytes> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = std::string("cannot make the teacher's key: ") + std::strerror(errno);
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    for (const unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 0xF];
    }
    return key;
}

std::optional<std::string> read_teacher_key(const std::filesystem::path& file, std::string& why) {
    const std::string name = file.string();
    Fd fd(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (!fd.valid() || fstat(fd.fd, &st) != 0) {
        why = "cannot read the teacher's key file " + name + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "the teacher's key file " + name + " is not a file";
        return std::nullopt;
    }
    // Its owner's only, as ssh wants a key; or root's, readable by one group and writable by
    // none, as Debian keeps a service's secrets (a service that runs as its own user then
    // reads the file through its group, and cannot change it).
    const bool owners_only = (st.st_mode & 077) == 0;
    const bool roots_for_a_group = st.st_uid == 0 && (st.st_mode & 077) == 040;
    if (!owners_only && !roots_for_a_group) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why = "the teacher's key file " + name + " can be read or changed by others (mode " + mode +
              "); make it its owner's only: chmod 600 " + name +
              " (or root's, read by the server's group: chown root:GROUP " + name + "; chmod 640 " +
              name + ")";
        return std::nullopt;
    }
    std::string text;
    std::array<char, 512> buffer{};
    for (;;) {
        const ssize_t n = read(fd.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot read the teacher's key file " + name + ": " + std::strerror(errno);
            return std::nullopt;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
        if (n == 0 || text.find('\n') != std::string::npos || text.size() > longest_key + 2) break;
    }
    std::string key = text.substr(0, text.find('\n'));
    if (!key.empty() && key.back() == '\r') key.pop_back();
    bool fits = key.size() >= shortest_key && key.size() <= longest_key;
    for (const char c : key) fits = fits && key_character(c);
    if (!fits) {
        why = "the first line of the teacher's key file " + name +
              " is no key: 22 to 256 characters of A-Z a-z 0-9 - _ . ~";
        return std::nullopt;
    }
    if (weak_key(key)) {
        why = "the key in the teacher's key file " + name +
              " is too easy to guess (it needs at least 8 different characters, none of them "
              "half of it, and no piece repeated); make a good one with: (umask 077; head -c 16 "
              "/dev/urandom | od -An -tx1 | tr -d ' \\n' > " +
              name + ")";
        return std::nullopt;
    }
    return key;
}

bool same_key(std::string_view given, std::string_view key) {
    // Both lengths are folded into the difference; the loop runs over the key whatever is given.
    volatile unsigned char difference = given.size() == key.size() ? 0 : 1;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference =
            difference | static_cast<unsigned char>(g ^ static_cast<unsigned char>(key[i]));
    }
    return difference == 0 && !key.empty();
}

}  // namespace quarn
