// The server's log: one line for each event an administrator needs (a game started or ended,
// a refusal, a game's fatal error, the server's start and end), on standard error. Under
// systemd, standard error is the journal, which takes a line's priority from a "<N>" prefix
// and adds the time itself; elsewhere (a terminal, a file) each line starts with the time
// and the priority's name instead. A line is written with one write(), so the lines of the
// server and of its games never interleave.
//
// A value never holds a secret: no teacher's key, and no request target (its query may hold
// the key; log_target() gives the path alone).
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quarn {

// syslog's priorities, as journald reads them from the prefix.
enum class LogPriority : int { error = 3, warning = 4, notice = 5, info = 6 };

// One name=value of a line. A value with a blank, a quote, an equals sign or a control
// character is written in double quotes with C escapes, so a name a player typed cannot
// forge a line or a field.
struct LogField {
    std::string_view name;
    std::string value;

    LogField(std::string_view field_name, std::string_view text) : name(field_name), value(text) {}
    LogField(std::string_view field_name, const char* text) : name(field_name), value(text) {}
    LogField(std::string_view field_name, const std::string& text)
        : name(field_name), value(text) {}
    template <std::integral Number>
    requires(!std::same_as<Number, bool> && !std::same_as<Number, char>)
        LogField(std::string_view field_name, Number number)
        : name(field_name), value(std::to_string(number)) {}
};

class EventLog {
  public:
    enum class Form {
        quiet,    // --quiet: nothing is written
        journal,  // "<6>game started pid=..."
        plain,    // "2026-12-25 14:05:09 info: game started pid=..."
    };

    explicit EventLog(Form form, int fd = 2) : form_(form), fd_(fd) {}

    // The form for standard error: journal when it is the journal's stream, else plain;
    // quiet when asked.
    static Form form_for_stderr(bool quiet);

    Form form() const { return form_; }

    // Writes "WHAT name=value ..." as one line; errors are ignored (a log that cannot be
    // written must not stop the games).
    void event(LogPriority priority, std::string_view what,
               std::initializer_list<LogField> fields = {}) const;

    // The line event() writes, without its line end; the time is given for tests.
    static std::string line(Form form, LogPriority priority, std::string_view what,
                            std::initializer_list<LogField> fields, std::int64_t unix_seconds);

  private:
    Form form_;
    int fd_;
};

// The process's log, shared by the server's parts and the games it forks; quiet until
// set_event_log() names its form (the server does so as it starts).
const EventLog& event_log();
void set_event_log(const EventLog& log);

// Whether the descriptor is the stream systemd connected to the journal: JOURNAL_STREAM
// holds its device and inode; a descriptor that merely inherited the variable (redirected by
// hand) does not match it.
bool is_journal_stream(int fd);

// A request target fit for the log: its path without the query, which may hold a key, cut to
// a bounded length.
std::string log_target(std::string_view target);

// A signal as a line names it: "SIGTERM", ..., "none" for 0, else its number.
std::string signal_name(int signal_number);

}  // namespace quarn
