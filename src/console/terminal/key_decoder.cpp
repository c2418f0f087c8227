#include "console/terminal/key_decoder.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "console/alt_keys.hpp"
#include "console/cp437.hpp"

namespace quarn {
namespace {

constexpr char esc_byte = '\x1b';

using keys::f_key;

// A character typed: a character key where the code page has it printable, or its nearest
// letter; control codes come only from control keys.
Key typed(char32_t u) {
    if (std::optional<std::uint8_t> code = cp437_typed_code(u)) return char_key(*code);
    if (std::optional<std::uint8_t> code = cp437_nearest_code(u)) return char_key(*code);
    return keys::other_extended;
}

// The keypad in application mode (which the game turns on with the terminal's keypad mode):
// tmux, screen, rxvt and VT100-style terminals send its keys as Esc O and a letter.
const std::vector<KeySequence>& keypad_sequences() {
    static const std::vector<KeySequence> table = {
        {"\x1bOp", char_key('0')}, {"\x1bOq", char_key('1')}, {"\x1bOr", char_key('2')},
        {"\x1bOs", char_key('3')}, {"\x1bOt", char_key('4')}, {"\x1bOu", char_key('5')},
        {"\x1bOv", char_key('6')}, {"\x1bOw", char_key('7')}, {"\x1bOx", char_key('8')},
        {"\x1bOy", char_key('9')}, {"\x1bOk", char_key('+')}, {"\x1bOm", char_key('-')},
        {"\x1bOj", char_key('*')}, {"\x1bOo", char_key('/')}, {"\x1bOn", char_key('.')},
        {"\x1bOM", keys::enter},
    };
    return table;
}

// Esc [ or Esc O, parameters, intermediates and a final byte: the length of the whole sequence,
// 0 while it is unfinished, none when s starts no such sequence.
std::optional<std::size_t> escape_sequence_length(std::string_view s) {
    if (s.size() < 2 || (s[1] != '[' && s[1] != 'O')) return std::nullopt;
    std::size_t i = 2;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    // rxvt ends its shifted keys in $, which elsewhere only leads on to a final byte.
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F && s[i] != '$') ++i;
    if (i == s.size()) return 0;
    if ((s[i] >= 0x40 && s[i] <= 0x7E) || s[i] == '$') return i + 1;
    return std::nullopt;
}

struct SequenceMatch {
    bool wait = false;  // more bytes may still make s a longer sequence
    const KeySequence* longest = nullptr;
};

// The longest of the sequences that s starts with, unless s may still grow into a longer one.
SequenceMatch match_sequence(const std::vector<KeySequence>& sequences, std::string_view s,
                             bool complete) {
    SequenceMatch m;
    for (const KeySequence& k : sequences) {
        if (!complete && k.bytes.size() > s.size() && k.bytes.starts_with(s)) return {true};
        if (s.starts_with(k.bytes) && (!m.longest || k.bytes.size() > m.longest->bytes.size()))
            m.longest = &k;
    }
    return m;
}

}  // namespace

Charset latin1_charset() {
    Charset c;
    c.utf8 = false;
    for (std::size_t i = 0; i < c.byte_chars.size(); ++i)
        c.byte_chars[i] = static_cast<char32_t>(i);
    return c;
}

const std::vector<KeySequence>& common_sequences() {
    static const std::vector<KeySequence> table = {
        // Function keys: xterm and VT220, rxvt's F1-F4, the Linux console's F1-F5.
        {"\x1bOP", f_key(1)},
        {"\x1bOQ", f_key(2)},
        {"\x1bOR", f_key(3)},
        {"\x1bOS", f_key(4)},
        {"\x1b[11~", f_key(1)},
        {"\x1b[12~", f_key(2)},
        {"\x1b[13~", f_key(3)},
        {"\x1b[14~", f_key(4)},
        {"\x1b[[A", f_key(1)},
        {"\x1b[[B", f_key(2)},
        {"\x1b[[C", f_key(3)},
        {"\x1b[[D", f_key(4)},
        {"\x1b[[E", f_key(5)},
        {"\x1b[15~", f_key(5)},
        {"\x1b[17~", f_key(6)},
        {"\x1b[18~", f_key(7)},
        {"\x1b[19~", f_key(8)},
        {"\x1b[20~", f_key(9)},
        {"\x1b[21~", f_key(10)},
        {"\x1b[23~", keys::f11},
        {"\x1b[24~", keys::f12},
        // Cursor keys in both of their modes.
        {"\x1b[A", keys::up},
        {"\x1b[B", keys::down},
        {"\x1b[C", keys::right},
        {"\x1b[D", keys::left},
        {"\x1bOA", keys::up},
        {"\x1bOB", keys::down},
        {"\x1bOC", keys::right},
        {"\x1bOD", keys::left},
        // The editing keys: VT220, rxvt, and xterm's two forms of Home and End.
        {"\x1b[1~", keys::home},
        {"\x1b[7~", keys::home},
        {"\x1b[H", keys::home},
        {"\x1bOH", keys::home},
        {"\x1b[4~", keys::end},
        {"\x1b[8~", keys::end},
        {"\x1b[F", keys::end},
        {"\x1bOF", keys::end},
        {"\x1b[2~", keys::insert},
        {"\x1b[3~", keys::del},
        {"\x1b[5~", keys::page_up},
        {"\x1b[6~", keys::page_down},
        // Ctrl with the arrows and End: xterm's modifier form and rxvt's.
        {"\x1b[1;5D", keys::ctrl_left},
        {"\x1b[1;5C", keys::ctrl_right},
        {"\x1b[1;5F", keys::ctrl_end},
        {"\x1bOd", keys::ctrl_left},
        {"\x1bOc", keys::ctrl_right},
        {"\x1b[8^", keys::ctrl_end},
        {"\x1b[Z", keys::back_tab},
        // The keypad's centre key.
        {"\x1b[E", keys::keypad_centre},
        {"\x1bOE", keys::keypad_centre},
        {"\x1b[G", keys::keypad_centre},
        // Bracketed paste, which the game turns on: what is pasted comes between the two.
        {"\x1b[200~", keys::paste_start},
        {"\x1b[201~", keys::paste_end},
    };
    return table;
}

KeyDecoder::KeyDecoder(const std::vector<KeySequence>& sequences, Charset charset)
    : charset_(charset) {
    const auto add = [this](const KeySequence& k) {
        // Single bytes are the control keys, and a sequence must start with Esc to be told
        // apart from typing.
        if (k.bytes.size() < 2 || k.bytes[0] != esc_byte) return;
        const bool known = std::any_of(sequences_.begin(), sequences_.end(),
                                       [&](const KeySequence& o) { return o.bytes == k.bytes; });
        if (!known) sequences_.push_back(k);
    };
    for (const KeySequence& k : keypad_sequences()) add(k);
    for (const KeySequence& k : sequences) add(k);
}

std::vector<Key> KeyDecoder::feed(std::string_view bytes, Instant now) {
    std::vector<Key> out = expire(now);
    if (bytes.empty()) return out;
    // CR LF split between two reads is still one Enter.
    const bool after_cr = cr_at_ && now - *cr_at_ < esc_delay;
    cr_at_.reset();
    if (after_cr && bytes[0] == '\n') bytes.remove_prefix(1);
    pending_.append(bytes);
    last_ = now;
    drain(false, out);
    return out;
}

std::vector<Key> KeyDecoder::expire(Instant now) {
    std::vector<Key> out;
    if (!pending_.empty() && now - last_ >= esc_delay) drain(true, out);
    return out;
}

std::optional<Instant> KeyDecoder::deadline() const {
    if (pending_.empty()) return std::nullopt;
    return last_ + esc_delay;
}

void KeyDecoder::drain(bool complete, std::vector<Key>& out) {
    while (!pending_.empty()) {
        const std::optional<Decoded> d = next(pending_, complete);
        if (!d) return;
        out.push_back(d->key);
        if (pending_.size() == 1 && pending_[0] == '\r') cr_at_ = last_;
        pending_.erase(0, d->length);
    }
}

// The first key of s; none while later bytes may still change it, unless the bytes are
// complete (the delay has passed).
std::optional<KeyDecoder::Decoded> KeyDecoder::next(std::string_view s, bool complete) const {
    const auto b = static_cast<unsigned char>(s[0]);
    if (b == esc_byte) return next_escaped(s, complete);
    // Terminals send Backspace as DEL or BS and Enter as CR, LF or CR LF.
    if (b == 0x7F || b == 0x08) return Decoded{keys::backspace, 1};
    if (b == '\r') return Decoded{keys::enter, s.starts_with("\r\n") ? 2u : 1u};
    if (b == '\n') return Decoded{keys::enter, 1};
    if (b < 0x20) return Decoded{char_key(b), 1};
    if (charset_.utf8) return next_utf8(s, complete);
    return next_in_charset(s, complete);
}

// One character of a locale's own set. A byte sequence that is no character is one unknown key.
std::optional<KeyDecoder::Decoded> KeyDecoder::next_in_charset(std::string_view s,
                                                               bool complete) const {
    if (charset_.multibyte) {
        const CharRead r = charset_.multibyte(s);
        if (r.length == 0) {
            if (!complete) return std::nullopt;
            return Decoded{keys::other_extended, s.size()};
        }
        return Decoded{r.ch ? typed(*r.ch) : keys::other_extended, r.length};
    }
    // Terminals send UTF-8 whatever a single-byte locale says: a whole UTF-8 character of two
    // or more bytes is taken as one, as typing in a single-byte set never sends one key so.
    const auto b = static_cast<unsigned char>(s[0]);
    if (b >= 0xC2 && b <= 0xF4) {
        if (utf8_length(s) > 1) return next_utf8(s, complete);
        const std::size_t whole = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const bool started = std::all_of(s.begin() + 1, s.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        });
        if (!complete && started && s.size() < whole) return std::nullopt;
    }
    const char32_t u = charset_.byte_chars[b];
    return Decoded{u != 0 ? typed(u) : keys::other_extended, 1};
}

// Esc and what follows it: a key's sequence, an unknown sequence, or Alt and a key.
std::optional<KeyDecoder::Decoded> KeyDecoder::next_escaped(std::string_view s,
                                                            bool complete) const {
    const SequenceMatch m = match_sequence(sequences_, s, complete);
    if (m.wait) return std::nullopt;
    if (m.longest) return Decoded{m.longest->key, m.longest->bytes.size()};
    if (s.size() == 1) {
        if (!complete) return std::nullopt;
        return Decoded{keys::esc, 1};
    }
    // An escape sequence of some key we do not know is still one key.
    if (std::optional<std::size_t> n = escape_sequence_length(s)) {
        if (*n > 0) return Decoded{keys::other_extended, *n};
        if (!complete) return std::nullopt;
    }
    return alt_or_esc(s, complete);
}

// Esc and the key after it: Alt and that key where the PC has an Alt key for it or where no
// screen uses the key anyway; otherwise the Esc is a key of its own (Esc Esc is two), so that
// Esc typed quickly before a key a screen reads loses neither.
std::optional<KeyDecoder::Decoded> KeyDecoder::alt_or_esc(std::string_view s, bool complete) const {
    if (s[1] == esc_byte) return Decoded{keys::esc, 1};
    const std::optional<Decoded> held = next(s.substr(1), complete);
    if (!held) return std::nullopt;
    if (const std::optional<Key> alt = alt_key(held->key)) return Decoded{*alt, held->length + 1};
    if (held->key == keys::other_extended) return Decoded{keys::other_extended, held->length + 1};
    return Decoded{keys::esc, 1};
}

// One UTF-8 character; a malformed one is a key the game has no use for.
std::optional<KeyDecoder::Decoded> KeyDecoder::next_utf8(std::string_view s, bool complete) const {
    const auto b = static_cast<unsigned char>(s[0]);
    if (b < 0x80) return Decoded{typed(b), 1};
    std::size_t length = 0;
    char32_t u = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        u = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        u = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        u = b & 0x07;
    } else {
        return Decoded{keys::other_extended, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == s.size()) {
            if (!complete) return std::nullopt;
            return Decoded{keys::other_extended, i};
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return Decoded{keys::other_extended, i};
        u = (u << 6) | (c & 0x3F);
    }
    const bool overlong = (length == 3 && u < 0x800) || (length == 4 && u < 0x10000);
    if (overlong || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        return Decoded{keys::other_extended, length};
    return Decoded{typed(u), length};
}

}  // namespace quarn
