// The bytes a terminal sends for keys, decoded into the PC's character and extended keys. Pure:
// the backend feeds it the bytes with the time they arrived, so tests need no real clock.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.hpp"
#include "console/platform.hpp"

namespace quarn {

// A key and the bytes a terminal sends for it.
struct KeySequence {
    std::string bytes;
    Key key;
};

// What a multi-byte character set other than UTF-8 makes of the bytes that start a key: the
// character and its length; no character and length 0 while the bytes may still be a
// character's start, length 1 for a byte that starts no character.
struct CharRead {
    std::optional<char32_t> ch;
    std::size_t length;
};

// How the terminal's bytes stand for characters: UTF-8, one character per byte, or a
// multi-byte set.
struct Charset {
    bool utf8 = true;
    // Other sets: each byte's character, 0 where a byte alone is none.
    std::array<char32_t, 256> byte_chars{};
    std::function<CharRead(std::string_view)> multibyte;  // multi-byte sets only
};

// One byte, one character, as ISO 8859-1 has it: the eighth bit sets an accented letter.
Charset latin1_charset();

// The sequences terminals of the xterm, rxvt, VT220 and Linux console families send, for keys
// their terminfo entry may lack.
const std::vector<KeySequence>& common_sequences();

// The longest pause between the bytes of one key: Esc then a letter or digit within it is Alt
// and that key; an LF within it after a CR belongs to that Enter.
inline constexpr Instant esc_delay = std::chrono::milliseconds(25);

class KeyDecoder {
  public:
    // Where two sequences share the same bytes, the one given first counts. The keypad's
    // application codes come before them all: they type the keypad's characters, as the PC's
    // keypad does with NumLock on, whatever the terminal's entry calls them.
    KeyDecoder(const std::vector<KeySequence>& sequences, Charset charset);

    // Bytes that arrived at now: the keys they complete, oldest first. Bytes that may still be
    // the start of a longer key wait for more, or for the delay to pass.
    std::vector<Key> feed(std::string_view bytes, Instant now);
    // Once the delay has passed since the last byte, what waits is taken as it stands.
    std::vector<Key> expire(Instant now);
    // When expire has something to do; none while no byte waits.
    std::optional<Instant> deadline() const;

  private:
    struct Decoded {
        Key key;
        std::size_t length;
    };
    std::optional<Decoded> next(std::string_view s, bool complete) const;
    std::optional<Decoded> next_escaped(std::string_view s, bool complete) const;
    std::optional<Decoded> alt_or_esc(std::string_view s, bool complete) const;
    std::optional<Decoded> next_utf8(std::string_view s, bool complete) const;
    std::optional<Decoded> next_in_charset(std::string_view s, bool complete) const;
    void drain(bool complete, std::vector<Key>& out);

    std::vector<KeySequence> sequences_;  // in order of precedence, no bytes twice
    Charset charset_;
    std::string pending_;
    Instant last_{};
    std::optional<Instant> cr_at_;  // when the last bytes ended in the CR of an Enter
};

}  // namespace quarn
