#include "data/record_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <string_view>

#include "console/screen.hpp"
#include "data/fatal_error.hpp"

namespace quarn {
namespace {

constexpr char end_mark = 26;  // Ctrl+Z

FileError error_of(int err) {
    switch (err) {
        case ENOENT:
            return FileError::file_not_found;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileError::permission_denied;
        case ENOSPC:
        case EDQUOT:
            return FileError::disk_full;
        default:
            return FileError::path_access;
    }
}

[[noreturn]] void fail(int err, const std::string& location) {
    fatal_error(error_of(err), location);
}

// Gives 0 when all went well, otherwise the errno.
int read_all(int fd, std::string& out) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// A write that stores nothing counts as a full disk, like ENOSPC.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // Closes now so that a late write error is seen; gives 0 or the errno.
    int close() {
        const int r = ::close(fd);
        fd = -1;
        return r == 0 ? 0 : errno;
    }
};

bool is_number_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The longest prefix that forms a decimal number, to the nearest float; 0 when there is none.
float parse_number(std::string_view field) {
    std::string t;
    for (char c : field)
        if (!is_number_blank(c)) t += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;

    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::string mantissa;  // digits only
    long long point = -1;  // digits before the decimal point
    for (; i < t.size(); ++i) {
        if (is_digit(t[i])) {
            mantissa += t[i];
        } else if (t[i] == '.' && point < 0) {
            point = static_cast<long long>(mantissa.size());
        } else {
            break;
        }
    }
    if (mantissa.empty()) return 0;
    if (point < 0) point = static_cast<long long>(mantissa.size());

    long long exponent = 0;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'D')) {
        std::size_t j = i + 1;
        bool exp_negative = false;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) exp_negative = t[j++] == '-';
        if (j < t.size() && is_digit(t[j])) {
            for (; j < t.size() && is_digit(t[j]); ++j)
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[j] - '0');
            if (exp_negative) exponent = -exponent;
        }
    }

    const std::string normal = mantissa.substr(0, static_cast<std::size_t>(point)) + "." +
                               mantissa.substr(static_cast<std::size_t>(point)) + "e" +
                               std::to_string(exponent);
    float value = 0;
    const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Too large gives the largest float (as an overflow did in the old number format),
        // too small gives 0.
        const std::size_t first = mantissa.find_first_not_of('0');
        const long long magnitude = point - static_cast<long long>(first) - 1 + exponent;
        value = magnitude > 0 ? FLT_MAX : 0.0f;
    }
    return negative ? -value : value;
}

std::string number_text(float value) {
    std::string text = format_number(value);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

}  // namespace

RecordReader::RecordReader(const std::filesystem::path& file) : name_(file.filename().string()) {
    const std::string location = "reading " + name_;
    Fd f{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) fail(errno, location);
    if (const int err = read_all(f.fd, data_)) fail(err, location);
    // Nothing after the first Ctrl+Z is ever read.
    if (const std::size_t mark = data_.find(end_mark); mark != std::string::npos)
        data_.resize(mark);
}

int RecordReader::next_byte() {
    if (pos_ >= data_.size()) return -1;
    return static_cast<unsigned char>(data_[pos_++]);
}

bool RecordReader::at_end() {
    return pos_ >= data_.size();
}

void RecordReader::close() {
    data_.clear();
    pos_ = 0;
}

void RecordReader::skip_lf() {
    const int b = next_byte();
    if (b >= 0 && b != '\n') push_back();
}

void RecordReader::start_field() {
    int b;
    do b = next_byte();
    while (b == ' ');
    if (b < 0) fatal_error(FileError::input_past_end, "reading " + name_);
    push_back();
}

// After the field: a comma, or a line end (CR, CR LF or LF), or the end of the data closes it.
// After a closing quote or a blank, blanks are skipped first and any other byte is left to
// start the next field.
void RecordReader::end_field(int terminator) {
    if (terminator == ',' || terminator == '\n') return;
    if (terminator == '\r') {
        skip_lf();
        return;
    }
    int b;
    do b = next_byte();
    while (b == ' ');
    if (b < 0 || b == ',' || b == '\n') return;
    if (b == '\r') {
        skip_lf();
        return;
    }
    push_back();
}

float RecordReader::read_number() {
    start_field();
    std::string text;
    int b;
    while ((b = next_byte()) >= 0 && b != ',' && b != ' ' && b != '\r' && b != '\n')
        if (b != 0) text += static_cast<char>(b);
    end_field(b);
    return parse_number(text);
}

std::string RecordReader::read_text() {
    start_field();
    std::string text;
    int b = next_byte();
    if (b == '"') {
        while ((b = next_byte()) >= 0 && b != '"')
            if (b != 0) text += static_cast<char>(b);
        end_field(b < 0 ? -1 : '"');
        return text;
    }
    for (; b >= 0 && b != ',' && b != '\r' && b != '\n'; b = next_byte())
        if (b != 0) text += static_cast<char>(b);
    end_field(b);
    const std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

RecordWriter::RecordWriter(const std::filesystem::path& file, WriteMode mode)
    : file_(file), mode_(mode) {}

void RecordWriter::write_record(const std::vector<Field>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) bytes_ += ',';
        if (const float* number = std::get_if<float>(&fields[i])) {
            bytes_ += number_text(*number);
        } else {
            // The encoding cannot carry two bytes, so they are left out: a double quote would
            // end the text early and shift every later field of the file, and a Ctrl+Z would
            // end the data there for every reader.
            bytes_ += '"';
            for (char c : std::get<std::string>(fields[i]))
                if (c != '"' && c != end_mark) bytes_ += c;
            bytes_ += '"';
        }
    }
    bytes_ += "\r\n";
}

void RecordWriter::close() {
    if (closed_) return;
    closed_ = true;
    const std::string name = file_.filename().string();

    if (mode_ == WriteMode::append) {
        const std::string location = "appending to " + name;
        Fd f{::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)};
        if (f.fd < 0) fail(errno, location);
        std::string old;
        if (const int err = read_all(f.fd, old)) fail(err, location);
        // The new records go where readers see the data end: at the first Ctrl+Z, dropping
        // what follows it, and never joined onto a last line that lacks its line end.
        std::size_t end = old.find(end_mark);
        if (end == std::string::npos) end = old.size();
        std::string out;
        if (end > 0 && old[end - 1] != '\r' && old[end - 1] != '\n') out = "\r\n";
        out += bytes_;
        if (end < old.size() && ::ftruncate(f.fd, static_cast<off_t>(end)) != 0)
            fail(errno, location);
        if (::lseek(f.fd, static_cast<off_t>(end), SEEK_SET) < 0) fail(errno, location);
        if (const int err = write_all(f.fd, out)) fail(err, location);
        if (::fsync(f.fd) != 0) fail(errno, location);
        if (const int err = f.close()) fail(err, location);
        return;
    }

    // Replacing: the new content goes to a temporary file beside the old one, which is renamed
    // over it once it is safely on disk, so a crash or a full disk leaves the old file whole.
    const std::string location = "replacing " + name;
    std::filesystem::path folder = file_.parent_path();
    if (folder.empty()) folder = ".";
    std::string temp = (folder / ("." + name + ".XXXXXX")).string();
    Fd f{::mkostemp(temp.data(), O_CLOEXEC)};
    if (f.fd < 0) fail(errno, location);
    const auto give_up = [&](int err) {
        f.close();
        ::unlink(temp.c_str());
        fail(err, location);
    };
    mode_t mode;
    if (struct stat old; ::stat(file_.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(f.fd, mode) != 0) give_up(errno);
    if (const int err = write_all(f.fd, bytes_)) give_up(err);
    if (::fsync(f.fd) != 0) give_up(errno);
    if (const int err = f.close()) give_up(err);
    if (::rename(temp.c_str(), file_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        fail(err, location);
    }
    // Make the rename itself durable; a folder that cannot be synced changes nothing here.
    if (Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}; dir.fd >= 0)
        ::fsync(dir.fd);
}

}  // namespace quarn
