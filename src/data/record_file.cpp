#include "data/record_file.hpp"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>

#include "base/letter_case.hpp"
#include "base/number_text.hpp"
#include "data/fatal_error.hpp"
#include "data/file_append.hpp"
#include "data/file_bytes.hpp"
#include "data/file_lock.hpp"
#include "data/file_replace.hpp"

namespace quarn {
namespace {

bool is_number_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A number read from a field: its sign, its digits, where the point stands among them and the
// exponent.
struct NumberParts {
    bool negative = false;
    std::string mantissa;  // digits only
    long long point = 0;   // digits before the decimal point
    long long exponent = 0;
};

// The field as a number is read from it: no blanks anywhere, letters in upper case.
std::string squeezed(std::string_view field) {
    std::string t;
    for (char c : field)
        if (!is_number_blank(c)) t += c;
    return to_upper(t);
}

// The sign, then digits with at most one point; `i` ends past them.
NumberParts read_mantissa(std::string_view t, std::size_t& i) {
    NumberParts n;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) n.negative = t[i++] == '-';
    long long point = -1;
    for (; i < t.size(); ++i) {
        if (is_digit(t[i])) {
            n.mantissa += t[i];
        } else if (t[i] == '.' && point < 0) {
            point = static_cast<long long>(n.mantissa.size());
        } else {
            break;
        }
    }
    n.point = point < 0 ? static_cast<long long>(n.mantissa.size()) : point;
    return n;
}

// E or D, a sign and digits at `i`; 0 when no digit follows. Held below 10^10, far past what a
// float reaches, so that it cannot overflow.
long long read_exponent(std::string_view t, std::size_t i) {
    if (i >= t.size() || (t[i] != 'E' && t[i] != 'D')) return 0;
    std::size_t j = i + 1;
    bool negative = false;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) negative = t[j++] == '-';
    long long exponent = 0;
    for (; j < t.size() && is_digit(t[j]); ++j)
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[j] - '0');
    return negative ? -exponent : exponent;
}

// The float nearest the unsigned number. Too large gives the largest float (as an overflow did
// in the old number format), too small gives 0.
float nearest_float(const NumberParts& n) {
    const std::string normal = n.mantissa.substr(0, static_cast<std::size_t>(n.point)) + "." +
                               n.mantissa.substr(static_cast<std::size_t>(n.point)) + "e" +
                               std::to_string(n.exponent);
    float value = 0;
    const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        const std::size_t first = n.mantissa.find_first_not_of('0');
        const long long magnitude = n.point - static_cast<long long>(first) - 1 + n.exponent;
        value = magnitude > 0 ? FLT_MAX : 0.0f;
    }
    return value;
}

// The longest prefix that forms a decimal number, to the nearest float; 0 when there is none.
float parse_number(std::string_view field) {
    const std::string t = squeezed(field);
    std::size_t i = 0;
    NumberParts n = read_mantissa(t, i);
    if (n.mantissa.empty()) return 0;
    n.exponent = read_exponent(t, i);
    const float value = nearest_float(n);
    return n.negative ? -value : value;
}

// Whole values as all their digits, at any size a float holds, so that they read back as the
// same value; other values in the screen's number form.
std::string number_text(float value) {
    const double v = value;
    if (std::isfinite(v) && v == std::floor(v)) {
        if (v == 0) return "0";  // no minus sign for a negative zero
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    std::string text = format_number(value);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

}  // namespace

RecordReader::RecordReader(const std::filesystem::path& file) : RecordReader(file, false) {}

RecordReader::RecordReader(const std::filesystem::path& file, bool missing_ok, std::size_t limit)
    : name_(file.filename().string()) {
    data_ = read_data_file(file, "reading " + name_, missing_ok, nullptr, limit).value_or("");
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

// The second byte of a two-byte line end: the LF of a CR LF, or the CR of an LF CR.
void RecordReader::skip_pair(int first) {
    const int b = next_byte();
    if (b >= 0 && b != (first == '\r' ? '\n' : '\r')) push_back();
}

void RecordReader::start_field() {
    int b;
    do b = next_byte();
    while (b == ' ');
    if (b < 0) fatal_error(FileError::input_past_end, "reading " + name_);
    push_back();
}

// After the field: a comma, or a line end (CR, CR LF, LF or LF CR), or the end of the data
// closes it. After a closing quote or a blank, blanks are skipped first and any other byte is
// left to start the next field.
void RecordReader::end_field(int terminator) {
    if (terminator == ',') return;
    if (terminator == '\r' || terminator == '\n') {
        skip_pair(terminator);
        return;
    }
    int b;
    do b = next_byte();
    while (b == ' ');
    if (b < 0 || b == ',') return;
    if (b == '\r' || b == '\n') {
        skip_pair(b);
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

RecordWriter::RecordWriter(const std::filesystem::path& file, WriteMode mode,
                           const WriteContext& context)
    : file_(file), mode_(mode), context_(context) {}

std::string encode_record(const std::vector<Field>& fields) {
    std::string bytes;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) bytes += ',';
        if (const float* number = std::get_if<float>(&fields[i])) {
            bytes += number_text(*number);
        } else {
            // The encoding cannot carry two bytes, so they are left out: a double quote would
            // end the text early and shift every later field of the file, and a Ctrl+Z would
            // end the data there for every reader.
            bytes += '"';
            for (char c : std::get<std::string>(fields[i]))
                if (c != '"' && c != end_mark) bytes += c;
            bytes += '"';
        }
    }
    bytes += "\r\n";
    return bytes;
}

void RecordWriter::write_record(const std::vector<Field>& fields) {
    bytes_ += encode_record(fields);
}

void RecordWriter::close() {
    if (closed_) return;
    closed_ = true;
    const std::string name = file_.filename().string();
    if (mode_ == WriteMode::replace) {
        replace_data_file(file_, bytes_, "replacing " + name, context_);
        return;
    }

    // Written into the file itself under its lock, and synced once the lock is let go, so that
    // games appending together share the flushes.
    const std::string location = "appending to " + name;
    Appended appended;
    {
        std::optional<FileLock> own;
        if (!context_.held) own.emplace(file_, location, lock_wait, context_.cancel);
        appended = append_data_file(file_, bytes_, location, context_.held ? *context_.held : *own);
    }
    sync_appended(appended, location);
}

}  // namespace quarn
