/*
 * Turns an event into one line of text and writes it to a descriptor. event() takes the time and
 * calls line(), which builds the prefix for the form, adds the fields and bounds the length;
 * append_value() quotes a value that could be misread. One EventLog inside process_log() is
 * shared: set_event_log() assigns over it, so references already got from event_log() see the new
 * form and descriptor.
 */
#include "serve/event_log.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quarn {
namespace {

// A line is kept below PIPE_BUF, so that its one write to a pipe (the journal's stream is a
// socket, a terminal a device) is never split by another process's.
constexpr std::size_t line_limit = 4000;
constexpr std::size_t target_limit = 200;

std::string_view priority_name(LogPriority priority) {
    switch (priority) {
        case LogPriority::error:
            return "error";
        case LogPriority::warning:
            return "warning";
        case LogPriority::notice:
            return "notice";
        case LogPriority::info:
            return "info";
    }
    // Reached just for a number outside the enum, such as one cast from an int.
    return "info";
}

bool needs_quotes(std::string_view value) {
    if (value.empty()) return true;
    for (const char c : value) {
        // Unsigned, because where char is signed the bytes of UTF-8 letters are negative and would
        // count as below a blank.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7f || c == '"' || c == '=' || c == '\\') return true;
    }
    return false;
}

void append_value(std::string& out, std::string_view value) {
    if (!needs_quotes(value)) {
        out += value;
        return;
    }
    out += '"';
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < ' ' || byte == 0x7f) {
                    // Room for a backslash, an x, two hex digits and the terminating null: byte
                    // 0x1b gives \x1b.
                    char escaped[5];
                    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
                    out += escaped;
                } else {
                    out += c;  // UTF-8 stays as it is, readable in the journal and a terminal
                }
        }
    }
    out += '"';
}

EventLog& process_log() {
    // Built on the first call, so it is ready even for a caller that runs during static
    // initialisation.
    static EventLog log(EventLog::Form::quiet);
    return log;
}

}  // namespace

bool is_journal_stream(int fd) {
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat st {};
    if (stream == nullptr || fstat(fd, &st) != 0) return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    // Both numbers must be read before they are compared; a malformed variable counts as no
    // journal.
    return std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 &&
           device == static_cast<unsigned long long>(st.st_dev) &&
           inode == static_cast<unsigned long long>(st.st_ino);
}

EventLog::Form EventLog::form_for_stderr(bool quiet) {
    if (quiet) return Form::quiet;
    return is_journal_stream(STDERR_FILENO) ? Form::journal : Form::plain;
}

std::string EventLog::line(Form form, LogPriority priority, std::string_view what,
                           std::initializer_list<LogField> fields, std::int64_t unix_seconds) {
    std::string out;
    if (form == Form::journal) {
        out += '<';
        // Gives one digit, which is enough for the four priorities: info, 6, becomes "<6>".
        out += static_cast<char>('0' + static_cast<int>(priority));
        out += '>';
    } else {
        const auto seconds = static_cast<std::time_t>(unix_seconds);
        std::tm local{};
        localtime_r(&seconds, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
        out += stamp;
        out += priority_name(priority);
        out += ": ";
    }
    // `what` and the field names go out unescaped, so text from outside belongs in a value.
    out += what;
    for (const LogField& field : fields) {
        out += ' ';
        out += field.name;
        out += '=';
        append_value(out, field.value);
    }
    if (out.size() > line_limit) {
        // A longer line comes to exactly 4000 bytes, 3997 of its own and three dots; event() adds
        // the line end after this, for 4001.
        out.resize(line_limit - 3);
        out += "...";
    }
    return out;
}

void EventLog::event(LogPriority priority, std::string_view what,
                     std::initializer_list<LogField> fields) const {
    if (form_ == Form::quiet) return;
    std::string text =
        line(form_, priority, what, fields, static_cast<std::int64_t>(std::time(nullptr)));
    text += '\n';
    std::size_t done = 0;
    // An interrupted write is tried again and a short one goes on from `done`; on another error
    // the rest of the line is dropped.
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

const EventLog& event_log() {
    return process_log();
}

void set_event_log(const EventLog& log) {
    process_log() = log;
}

std::string log_target(std::string_view target) {
    std::string_view path = target.substr(0, target.find_first_of("?#"));
    // The bound is in bytes: a path of 250 becomes its first 200 and three dots, 203 in all.
    if (path.size() > target_limit) return std::string(path.substr(0, target_limit)) + "...";
    return std::string(path);
}

std::string signal_name(int signal_number) {
    switch (signal_number) {
        case 0:
            return "none";
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGKILL:
            return "SIGKILL";
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
    }
    return std::to_string(signal_number);
}

}  // namespace quarn
