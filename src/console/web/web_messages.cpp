/*
 * Builds the JSON texts sent to the page by hand and reads the page's key messages with a small
 * strict parser. screen_update compares two screens cell by cell and writes the differences
 * through append_run; all text goes through append_json_char or append_json_text, so quotes,
 * backslashes and control characters cannot break a message. parse_key_message eats its
 * string_view from the front with take and take_byte and gives up at the first mismatch. Nothing
 * here keeps state between calls.
 */
#include "console/web/web_messages.hpp"

#include <algorithm>
#include <cctype>

#include "base/utf8.hpp"
#include "console/cp437.hpp"

namespace quarn {
namespace {

// Unchanged cells of the same attribute between two changed ones are sent along when they cost
// fewer bytes than a new run would.
constexpr int bridged_cells = 4;

// One character inside a JSON string.
void append_json_char(std::string& out, char32_t u) {
    static constexpr char hex[] = "0123456789abcdef";
    if (u == '"' || u == '\\') {
        out += '\\';
        out += static_cast<char>(u);
    } else if (u < 0x20) {
        out += "\\u00";
        out += hex[u >> 4];
        out += hex[u & 0xF];
    } else {
        append_utf8(out, u);
    }
}

// Bytes of unknown encoding (a file name, say) as a JSON string's contents: valid UTF-8 kept,
// any other byte as the replacement character, so the page always gets valid text.
void append_json_text(std::string& out, std::string_view text) {
    while (!text.empty()) {
        // 0 stands for a byte that starts no valid sequence. Only that one byte is replaced, so
        // reading picks up again at the next.
        const std::size_t n = utf8_length(text);
        if (n == 0) {
            append_utf8(out, U'\uFFFD');
            text.remove_prefix(1);
        } else if (n == 1) {
            append_json_char(out, static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
        } else {
            // Copied unescaped: no byte of a multi-byte sequence can be a quote, a backslash or a
            // control character.
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
}

// Writes one run as [row,first column,attribute,"text"], both ends included. The attribute is read
// from the first cell alone, so the caller must pass cells that share it. first_run is cleared
// here and decides the comma between runs.
void append_run(std::string& out, bool& first_run, const Screen& s, int row, int from, int to) {
    out += first_run ? "[" : ",[";
    first_run = false;
    out += std::to_string(row) + ',' + std::to_string(from) + ',' +
           std::to_string(s.at(row, from).attr) + ",\"";
    for (int c = from; c <= to; ++c) append_json_char(out, cp437_unicode[s.at(row, c).code]);
    out += "\"]";
}

// Skips white space as JSON allows it between tokens.
void skip_space(std::string_view& s) {
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\n' || s[0] == '\r'))
        s.remove_prefix(1);
}

// On a mismatch the token stays in place, though white space before it is already gone.
bool take(std::string_view& s, std::string_view token) {
    skip_space(s);
    if (s.substr(0, token.size()) != token) return false;
    s.remove_prefix(token.size());
    return true;
}

// A whole number 0-255 written as JSON writes it (no sign, no leading zero, no fraction).
std::optional<int> take_byte(std::string_view& s) {
    skip_space(s);
    std::size_t n = 0;
    while (n < s.size() && n < 4 && std::isdigit(static_cast<unsigned char>(s[n]))) ++n;
    // The scan stops at four digits, enough to tell that a number is too long. "0" passes, "07"
    // does not.
    if (n == 0 || n > 3 || (n > 1 && s[0] == '0')) return std::nullopt;
    // Refuses "12.5" or "1e2" here instead of reading the 12 or the 1 and leaving the rest.
    if (n < s.size() && (s[n] == '.' || s[n] == 'e' || s[n] == 'E' ||
                         std::isdigit(static_cast<unsigned char>(s[n]))))
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value * 10 + (s[i] - '0');
    if (value > 255) return std::nullopt;
    s.remove_prefix(n);
    return value;
}

// These numbers are part of the message format, so they are written out instead of taken from the
// enum's own values.
int shape_number(CursorShape shape) {
    switch (shape) {
        case CursorShape::underline:
            return 1;
        case CursorShape::block:
            return 2;
        case CursorShape::hidden:
            break;
    }
    return 0;
}

}  // namespace

// All hidden cursors come out equal whatever their row and column, so moving a hidden cursor
// causes no update. A visible one outside the screen is drawn at the nearest edge cell.
PageCursor page_cursor(const Screen& screen) {
    if (screen.cursor == CursorShape::hidden) return PageCursor{};
    return PageCursor{screen.cursor, std::clamp(screen.row, 1, screen_rows),
                      std::clamp(screen.col, 1, screen_cols)};
}

std::string screen_update(const Screen* shown, const Screen& screen) {
    std::string out = "{\"t\":\"s\",\"u\":[";
    bool first_run = true;
    // Without a shown screen every cell counts as changed, which is how the first message carries
    // whole rows.
    const auto changed = [&](int r, int c) { return !shown || shown->at(r, c) != screen.at(r, c); };
    for (int r = 1; r <= screen_rows; ++r) {
        for (int c = 1; c <= screen_cols;) {
            if (!changed(r, c)) {
                ++c;
                continue;
            }
            const std::uint8_t attr = screen.at(r, c).attr;
            int end = c;  // the run's last cell
            // The run grows over cells of one attribute, but end moves only to changed ones, so
            // unchanged cells at the tail are not sent. With changes at columns 10 and 15, the
            // four cells between are bridged and one run covers 10 to 15; with the second at 16,
            // the loop stops at 15 (15 - 10 > 4) and 16 starts a run of its own.
            for (int next = c + 1; next <= screen_cols && screen.at(r, next).attr == attr; ++next) {
                if (changed(r, next)) {
                    end = next;
                } else if (next - end > bridged_cells) {
                    break;
                }
            }
            append_run(out, first_run, screen, r, c, end);
            c = end + 1;
        }
    }
    out += ']';
    const PageCursor cursor = page_cursor(screen);
    const bool cursor_changed = !shown || page_cursor(*shown) != cursor;
    // first_run still true means that no run was written.
    if (first_run && !cursor_changed) return std::string();
    if (cursor_changed)
        out += ",\"c\":[" + std::to_string(cursor.row) + ',' + std::to_string(cursor.col) + ',' +
               std::to_string(shape_number(cursor.shape)) + ']';
    out += '}';
    return out;
}

std::string beep_message() {
    return "{\"t\":\"b\"}";
}

std::string heartbeat_message() {
    return "{\"t\":\"h\"}";
}

// Compares byte for byte: the same object with a space added is not a heartbeat.
bool is_heartbeat_message(std::string_view text) {
    return text == heartbeat_message();
}

std::string end_message(int status, std::string_view message) {
    std::string out = "{\"t\":\"e\",\"status\":" + std::to_string(status) + ",\"message\":\"";
    append_json_text(out, message);
    out += "\"}";
    return out;
}

std::string full_message() {
    return "{\"t\":\"full\"}";
}

std::string note_message(std::string_view text) {
    return "{\"t\":\"n\",\"text\":" + json_string(text) + "}";
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    append_json_text(out, text);
    return out + "\"";
}

std::string json_cp437_string(std::string_view bytes) {
    std::string out = "\"";
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    for (const char b : bytes) append_json_char(out, cp437_unicode[static_cast<unsigned char>(b)]);
    return out + "\"";
}

// Accepts exactly one shape, white space between tokens aside: {"k":[1,72]} gives Key{true, 72},
// and a first number of 0 gives false. Other members, a different order or anything after the
// closing brace yield no key.
std::optional<Key> parse_key_message(std::string_view text) {
    if (text.size() > max_page_message) return std::nullopt;
    if (!take(text, "{") || !take(text, "\"k\"") || !take(text, ":") || !take(text, "["))
        return std::nullopt;
    const std::optional<int> kind = take_byte(text);
    if (!kind || *kind > 1 || !take(text, ",")) return std::nullopt;
    const std::optional<int> code = take_byte(text);
    if (!code || !take(text, "]") || !take(text, "}")) return std::nullopt;
    skip_space(text);
    if (!text.empty()) return std::nullopt;
    return Key{*kind == 1, static_cast<std::uint8_t>(*code)};
}

}  // namespace quarn
