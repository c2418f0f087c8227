/*
 * Feeds terminal bytes to KeyDecoder at set times and checks the keys that come out. A decoder is
 * built from a list of key sequences and a character set; feed takes bytes with their arrival
 * time, and expire settles bytes that waited too long for the rest of a key. The tables run
 * through the decode helper, which does both in order, while one test calls them directly to check
 * the deadline. The other tests cover locale character sets, keys split across two reads, and
 * which sequence wins when two lists disagree.
 */
#include "console/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "console/cp437.hpp"
#include "console/terminal/charset.hpp"

namespace quarn {

// As the key probe shows them: c and the character code, or e and the scan code.
inline void PrintTo(const Key& k, std::ostream* os) {
    *os << (k.extended ? 'e' : 'c') << static_cast<int>(k.code);
}

namespace {

using namespace std::chrono_literals;

// Bytes that arrive together, at a time in milliseconds.
struct Chunk {
    // Counted from the start of the case, not from the chunk before, so the values in a row must
    // not go down.
    int at_ms;
    std::string bytes;
};

// Lets a row name a character by its code point instead of spelling out its bytes.
std::string utf8(char32_t u) {
    std::string out;
    append_utf8(out, u);
    return out;
}

// Every chunk fed at its time, then whatever still waits once the delay is long past.
std::vector<Key> decode(KeyDecoder& d, const std::vector<Chunk>& input) {
    std::vector<Key> keys;
    Instant last{};
    for (const Chunk& c : input) {
        last = std::chrono::milliseconds(c.at_ms);
        // No expire is needed between chunks: feed itself first settles what has waited past the
        // delay by the time given.
        for (const Key& k : d.feed(c.bytes, last)) keys.push_back(k);
    }
    // Without this last step a lone Esc or a cut sequence at the end of the input would stay in
    // the decoder and be missing from the result.
    for (const Key& k : d.expire(last + 1s)) keys.push_back(k);
    return keys;
}

// The one key that stands for input without a key of its own, such as the euro sign or an unknown
// sequence.
constexpr Key other = keys::other_extended;

// The times matter. Bytes up to 20 ms apart still join into one key and bytes 30 ms apart do not,
// so esc_delay has to lie between the two: Esc and x make Alt+X at 20 ms, but two keys at 30 ms. A
// changed delay can break these rows without any change to the decoding.
TEST(KeyDecoder, ByteSequencesToKeys) {
    struct Case {
        std::string name;
        std::vector<Chunk> input;
        // An LF joins the CR right before it and nothing else. The bytes LF, CR LF, LF, CR, CR LF
        // therefore give five Enters from seven bytes.
        std::vector<Key> keys;
        // Most rows leave this out and so get a default Charset, which reads UTF-8. With it set,
        // 0xE9 alone is e acute; without it, the same byte starts a longer character and is
        // malformed before an x.
        bool latin1 = false;  // a single-byte locale instead of UTF-8
    };
    // Alt codes follow the PC keyboard's rows, not the alphabet: Q to P are 16 to 25, A to L 30 to
    // 38, Z to M 44 to 50, and the digits 1 to 9 then 0 are 120 to 129. So O, ninth in its row, is
    // 24. Esc and O could also begin a keypad sequence, so they settle as Alt+O once the delay has
    // passed. Esc and [ have no Alt key to settle as and become two keys. The list is not const
    // because rows are added below.
    std::vector<Case> cases = {
        // Typing and the control keys.
        {"letters and digits",
         {{0, "aZ5 "}},
         {char_key('a'), char_key('Z'), char_key('5'), char_key(' ')}},
        {"Ctrl+C is code 3", {{0, "\x03"}}, {keys::ctrl_c}},
        {"Backspace as DEL", {{0, "\x7f"}}, {keys::backspace}},
        {"Backspace as BS", {{0, "\x08"}}, {keys::backspace}},
        {"Enter as CR", {{0, "\r"}}, {keys::enter}},
        {"Enter as LF, as Ctrl+J gives it", {{0, "\n"}}, {keys::enter}},
        {"Enter as CR LF", {{0, "\r\n"}}, {keys::enter}},
        {"names ended by CR LF",
         {{0, "Bo\r\nA\r"}},
         {char_key('B'), char_key('o'), keys::enter, char_key('A'), keys::enter}},
        {"CR LF in two reads within the delay", {{0, "\r"}, {10, "\n"}}, {keys::enter}},
        {"CR, then LF after the delay", {{0, "\r"}, {30, "\n"}}, {keys::enter, keys::enter}},
        {"CR, a letter, LF",
         {{0, "\r"}, {5, "a"}, {10, "\n"}},
         {keys::enter, char_key('a'), keys::enter}},
        {"LF CR, LF LF, CR CR LF: only an LF after CR joins it",
         {{0, "\n\r\n\n\r\r\n"}},
         {keys::enter, keys::enter, keys::enter, keys::enter, keys::enter}},
        {"Tab", {{0, "\t"}}, {keys::tab}},
        {"lone Esc", {{0, "\x1b"}}, {keys::esc}},
        {"Esc, then a letter after the delay",
         {{0, "\x1b"}, {30, "x"}},
         {keys::esc, char_key('x')}},
        {"Esc, then Up after the delay", {{0, "\x1b"}, {30, "\x1b[A"}}, {keys::esc, keys::up}},
        {"Esc twice, far apart", {{0, "\x1b"}, {100, "\x1b"}}, {keys::esc, keys::esc}},
        // Sequences of the editing and function keys.
        {"F1, xterm", {{0, "\x1bOP"}}, {keys::f1}},
        {"F1, rxvt", {{0, "\x1b[11~"}}, {keys::f1}},
        {"F1, Linux console", {{0, "\x1b[[A"}}, {keys::f1}},
        {"F12", {{0, "\x1b[24~"}}, {keys::f12}},
        {"Up in both modes", {{0, "\x1b[A\x1bOA"}}, {keys::up, keys::up}},
        {"Home and End", {{0, "\x1b[1~\x1b[F"}}, {keys::home, keys::end}},
        {"Ctrl+Left, Ctrl+Right, Ctrl+End",
         {{0, "\x1b[1;5D\x1bOc\x1b[8^"}},
         {keys::ctrl_left, keys::ctrl_right, keys::ctrl_end}},
        // The keypad in application mode types what the PC's keypad types with NumLock on.
        {"keypad Enter", {{0, "\x1bOM"}}, {keys::enter}},
        {"keypad digits",
         {{0, "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy"}},
         {char_key('0'), char_key('1'), char_key('2'), char_key('3'), char_key('4'), char_key('5'),
          char_key('6'), char_key('7'), char_key('8'), char_key('9')}},
        {"keypad + - * / .",
         {{0, "\x1bOk\x1bOm\x1bOj\x1bOo\x1bOn"}},
         {char_key('+'), char_key('-'), char_key('*'), char_key('/'), char_key('.')}},
        {"keypad 1 in two reads within the delay", {{0, "\x1bO"}, {10, "q"}}, {char_key('1')}},
        {"keys between letters", {{0, "a\x1bOAb"}}, {char_key('a'), keys::up, char_key('b')}},
        {"a sequence split within the delay", {{0, "\x1b["}, {10, "A"}}, {keys::up}},
        {"unknown sequence is one key", {{0, "\x1b[1;2Aa"}}, {other, char_key('a')}},
        {"rxvt's Shift+Del", {{0, "\x1b[3$"}}, {other}},
        // Alt as Esc and the key, within the delay.
        {"Alt+X", {{0, "\x1bx"}}, {scan_key(45)}},
        {"Alt+Shift+X", {{0, "\x1bX"}}, {scan_key(45)}},
        {"Alt+Q, first of its row", {{0, "\x1bq"}}, {scan_key(16)}},
        {"Alt+P, last of its row", {{0, "\x1bp"}}, {scan_key(25)}},
        {"Alt+A",
         {{0,
           "\x1b"
           "a"}},
         {scan_key(30)}},
        {"Alt+L", {{0, "\x1bl"}}, {scan_key(38)}},
        {"Alt+Z", {{0, "\x1bz"}}, {scan_key(44)}},
        {"Alt+M", {{0, "\x1bm"}}, {scan_key(50)}},
        {"Alt+1",
         {{0,
           "\x1b"
           "1"}},
         {scan_key(120)}},
        {"Alt+9",
         {{0,
           "\x1b"
           "9"}},
         {scan_key(128)}},
        {"Alt+0",
         {{0,
           "\x1b"
           "0"}},
         {scan_key(129)}},
        {"Alt+X in two reads within the delay", {{0, "\x1b"}, {20, "x"}}, {scan_key(45)}},
        {"Alt+O once the delay passed", {{0, "\x1bO"}}, {scan_key(24)}},
        {"Alt and a character outside the code page", {{0, "\x1b\xE2\x82\xAC"}}, {other}},
        // Esc within the delay before a key that has no PC Alt key and that screens read: both.
        {"Esc Esc", {{0, "\x1b\x1b"}}, {keys::esc, keys::esc}},
        {"Esc Esc in two reads within the delay",
         {{0, "\x1b"}, {10, "\x1b"}},
         {keys::esc, keys::esc}},
        {"Esc Esc Esc", {{0, "\x1b\x1b\x1b"}}, {keys::esc, keys::esc, keys::esc}},
        {"Esc, then Alt+X", {{0, "\x1b\x1bx"}}, {keys::esc, scan_key(45)}},
        {"Esc and Backspace", {{0, "\x1b\x7f"}}, {keys::esc, keys::backspace}},
        {"Esc and a symbol", {{0, "\x1b-"}}, {keys::esc, char_key('-')}},
        {"Esc and Enter", {{0, "\x1b\r"}}, {keys::esc, keys::enter}},
        {"Esc and CR LF", {{0, "\x1b\r\n"}}, {keys::esc, keys::enter}},
        {"Esc and Up", {{0, "\x1b\x1b[A"}}, {keys::esc, keys::up}},
        {"Esc and keypad 1", {{0, "\x1b\x1bOq"}}, {keys::esc, char_key('1')}},
        {"Esc and [ once the delay passed",
         {{0, "\x1b["}, {30, "A"}},
         {keys::esc, char_key('['), char_key('A')}},
        {"Esc and an accented letter", {{0, "\x1b\xC3\xA9"}}, {keys::esc, char_key(130)}},
        // Characters outside the code page.
        {"euro sign", {{0, "\xE2\x82\xAC"}}, {other}},
        // Letters the code page lacks, as their nearest letter; the typographic apostrophe.
        {"o with stroke", {{0, "\xC3\xB8"}}, {char_key('o')}},
        {"capital A acute", {{0, utf8(U'\u00C1')}}, {char_key('A')}},
        {"l with stroke", {{0, utf8(U'\u0142')}}, {char_key('l')}},
        {"right single quotation mark", {{0, utf8(U'\u2019')}}, {char_key('\'')}},
        {"CJK character", {{0, "\xE4\xB8\xAD"}}, {other}},
        {"emoji", {{0, "\xF0\x9F\x98\x80"}}, {other}},
        {"house glyph of code 127", {{0, utf8(U'\u2302')}}, {other}},
        {"malformed UTF-8 byte", {{0, "\xE9x"}}, {other, char_key('x')}},
        {"UTF-8 cut short", {{0, "\xE2\x82"}}, {other}},
        // The code page's printable characters, and the eighth-bit form.
        {"e acute as UTF-8", {{0, "\xC3\xA9"}}, {char_key(130)}},
        {"e acute in two reads", {{0, "\xC3"}, {5, "\xA9"}}, {char_key(130)}},
        {"box line", {{0, utf8(U'\u2550')}}, {char_key(205)}},
        {"no-break space", {{0, "\xC2\xA0"}}, {char_key(255)}},
        {"A grave, not in the code page", {{0, "\xC3\x80"}}, {char_key('A')}},
        {"eighth bit: e acute", {{0, "\xE9"}}, {char_key(130)}, true},
        {"eighth bit: n tilde", {{0, "\xF1"}}, {char_key(164)}, true},
        {"eighth bit: A acute, not in the code page", {{0, "\xC1"}}, {char_key('A')}, true},
        {"eighth bit: a C1 control", {{0, "\x9B"}}, {other}, true},
        {"single-byte Alt+X", {{0, "\x1bx"}}, {scan_key(45)}, true},
        {"single-byte DEL", {{0, "\x7f"}}, {keys::backspace}, true},
        // A bracketed paste: its start and end as keys, what it holds decoded as typed.
        {"a bracketed paste",
         {{0, "\x1b[200~a\rq\x1b[201~"}},
         {keys::paste_start, char_key('a'), keys::enter, char_key('q'), keys::paste_end}},
    };
    // The glyphs of the control codes, typed: on the PC those codes come only from control keys.
    for (int code = 1; code < 32; ++code)
        cases.push_back(
            {"glyph of code " + std::to_string(code), {{0, utf8(cp437_unicode[code])}}, {other}});
    // 127 is a control code outside the loop's range, so its glyph gets a row of its own.
    cases.push_back({"glyph of code 127", {{0, utf8(cp437_unicode[127])}}, {other}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh decoder, since one that is reused could still hold bytes or
        // remember a CR from the row before.
        KeyDecoder d(common_sequences(), c.latin1 ? latin1_charset() : Charset{});
        EXPECT_EQ(decode(d, c.input), c.keys);
    }
}

// UTF-8 is recognised even where the locale names another set. In ISO-8859-1 the bytes C3 A1 give
// one a acute, not two letters, while C3 before a plain "a" is no UTF-8 and is read as A tilde,
// which becomes A. In the C locale a high byte that is not part of UTF-8 has no letter to become,
// so each one is an unknown key.
TEST(KeyDecoder, ReadsTheLocalesCharacterSet) {
    struct Case {
        const char* name;
        // The C locale's rows use the name glibc gives to ASCII.
        const char* codeset;  // as nl_langinfo(CODESET) names it
        std::vector<Chunk> input;
        std::vector<Key> keys;
    };
    const Key other = keys::other_extended;
    // Code page 437 keeps a acute at 160, the byte 0xA0.
    const Key a_acute = char_key(160);
    // In a multi-byte set the later bytes of a character can look like ASCII. The GB18030 row
    // holds 81 30 87 35, where 30 and 35 are also the digits 0 and 5; they must not come out as
    // keys, so the result is one C cedilla, code 128, and then the y.
    const std::vector<Case> cases = {
        // The C and POSIX locales: ASCII, and UTF-8 from a terminal that sends it anyway.
        {"C: jehov\u00e1 in UTF-8",
         "ANSI_X3.4-1968",
         {{0, "jehov\xC3\xA1"}},
         {char_key('j'), char_key('e'), char_key('h'), char_key('o'), char_key('v'), a_acute}},
        {"C: UTF-8 in two reads", "ANSI_X3.4-1968", {{0, "\xC3"}, {5, "\xA1"}}, {a_acute}},
        {"C: a byte above ASCII is one unknown key", "ANSI_X3.4-1968", {{0, "\xE9"}}, {other}},
        {"C: two such bytes are two keys, no letters",
         "ANSI_X3.4-1968",
         {{0, "\xE9\xF1"}},
         {other, other}},
        {"C: letters stay letters", "ANSI_X3.4-1968", {{0, "Az"}}, {char_key('A'), char_key('z')}},
        // ISO 8859: one byte a letter, and UTF-8 whole.
        {"8859-1: e acute", "ISO-8859-1", {{0, "\xE9"}}, {char_key(130)}},
        {"8859-1: A acute as A", "ISO-8859-1", {{0, "\xC1"}}, {char_key('A')}},
        {"8859-1: jehov\u00e1 from a UTF-8 terminal",
         "ISO-8859-1",
         {{0, "v\xC3\xA1"}},
         {char_key('v'), a_acute}},
        {"8859-1: A tilde then a letter",
         "ISO-8859-1",
         {{0,
           "\xC3"
           "a"}},
         {char_key('A'), char_key('a')}},
        {"8859-15: the euro sign, no code page character", "ISO-8859-15", {{0, "\xA4"}}, {other}},
        {"8859-15: z caron as z", "ISO-8859-15", {{0, "\xB8"}}, {char_key('z')}},
        {"KOI8-R: a Cyrillic letter", "KOI8-R", {{0, "\xC1"}}, {other}},
        // A multi-byte set: one character, whole or in two reads, is one key.
        {"EUC-JP: a kana is one key", "EUC-JP", {{0, "\xA4\xA2x"}}, {other, char_key('x')}},
        {"EUC-JP: in two reads", "EUC-JP", {{0, "\xA4"}, {5, "\xA2"}}, {other}},
        {"EUC-JP: cut short", "EUC-JP", {{0, "\xA4"}}, {other}},
        {"EUC-JP: ASCII as ever", "EUC-JP", {{0, "ok"}}, {char_key('o'), char_key('k')}},
        {"EUC-JP: a three-byte n tilde", "EUC-JP", {{0, "\x8F\xAB\xD0"}}, {char_key(164)}},
        {"GB18030: a two-byte e acute", "GB18030", {{0, "\xA8\xA6"}}, {char_key(130)}},
        {"GB18030: a four-byte C cedilla is one key",
         "GB18030",
         {{0, "\x81\x30\x87\x35y"}},
         {char_key(128), char_key('y')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Charset> charset = iconv_charset(c.codeset);
        // This has to be an ASSERT: the charset is dereferenced below, which is undefined when it
        // is empty. A failure ends the whole test, so later rows do not run.
        ASSERT_TRUE(charset.has_value());
        KeyDecoder d(common_sequences(), *charset);
        EXPECT_EQ(decode(d, c.input), c.keys);
    }
    // An unknown set gives an empty result and not some default, so a caller has to check before
    // using it.
    EXPECT_FALSE(iconv_charset("NO-SUCH-SET").has_value());
}

TEST(KeyDecoder, WaitsForTheDelayOnlyWhileBytesMayStartALongerKey) {
    KeyDecoder d(common_sequences(), Charset{});
    // No deadline means nothing is waiting, so a caller has no reason to wake up before more bytes
    // arrive.
    EXPECT_EQ(d.deadline(), std::nullopt);
    EXPECT_EQ(d.feed("a", 0ms), std::vector<Key>{char_key('a')});
    EXPECT_EQ(d.deadline(), std::nullopt);

    // An Esc may be the key itself or the start of a sequence, so feed holds it back and gives no
    // key yet.
    EXPECT_TRUE(d.feed("\x1b", 100ms).empty());
    // The deadline counts from the time the byte arrived, as passed to feed; the decoder is given
    // its times and the test needs no real waiting.
    EXPECT_EQ(d.deadline(), Instant(100ms + esc_delay));
    EXPECT_TRUE(d.expire(100ms + esc_delay - 1ms).empty());
    // The deadline itself already counts as expired; one millisecond earlier, above, does not.
    EXPECT_EQ(d.expire(100ms + esc_delay), std::vector<Key>{keys::esc});
    EXPECT_EQ(d.deadline(), std::nullopt);

    // A byte that comes after the delay settles what waited before it is decoded itself.
    EXPECT_TRUE(d.feed("\x1b", 200ms).empty());
    // The gap is 100 ms, so this is Esc and then x, although the same bytes close together are
    // Alt+X, and no call to expire was needed in between.
    EXPECT_EQ(d.feed("x", 300ms), (std::vector<Key>{keys::esc, char_key('x')}));
}

// Reads can cut the input anywhere, so each input is cut once at every inner position, 10 ms
// apart. For "a\x1bOAb", five bytes, that makes four cuts; after "a\x1b" the Esc waits, and "OAb"
// then completes Up, giving a, Up, b as in one read.
TEST(KeyDecoder, BytesSplitAcrossReadsWithinTheDelayDecodeAsOne) {
    const std::string inputs[] = {
        "a\x1bOAb",
        "\x1b[1;5D",
        "\xE2\x82\xAC\xC3\xA9",
        "\x1bx\x1b"
        "1",
        "\x1b\x1b[A",
        "\x1b[3$z",
        "\x1b[[A\x1b[24~",
        "\x1b[1;2A\r",
        "Bo\r\nA\r\n",
        "\x1b\x1b\x1bOq\x1bOk",
    };
    for (const std::string& input : inputs) {
        KeyDecoder whole(common_sequences(), Charset{});
        // The expected keys come from the decoder itself, so this test shows that cuts make no
        // difference; whether the keys are right is for the tables above.
        const std::vector<Key> expected = decode(whole, {{0, input}});
        // Runs from 1 to one less than the size, so neither part is empty.
        for (std::size_t at = 1; at < input.size(); ++at) {
            // PrintToString writes control bytes as escapes, which keeps a failure message
            // readable and keeps raw sequences off the terminal.
            SCOPED_TRACE(testing::PrintToString(input) + " split at " + std::to_string(at));
            KeyDecoder d(common_sequences(), Charset{});
            EXPECT_EQ(decode(d, {{0, input.substr(0, at)}, {10, input.substr(at)}}), expected);
        }
    }
}

TEST(KeyDecoder, TheTerminalsOwnSequencesComeFirstAndTheKeypadStillTypes) {
    // VT100's entry gives the keypad's application codes to function and editing keys; xterm's
    // gives keypad 1 to End.
    std::vector<KeySequence> sequences = {
        {"\x1bOx", keys::f_key(10)}, {"\x1bOq", keys::end}, {"\x1bOP", keys::home}};
    // Order decides between equal sequences: the terminal's own entries go in front, so that they
    // win over the common ones appended here.
    sequences.insert(sequences.end(), common_sequences().begin(), common_sequences().end());
    KeyDecoder d(sequences, Charset{});
    // Keypad codes type their digit whatever the list says, so x gives 8 and not F10, and q gives
    // 1 and not End. For P the terminal's Home wins over the common F1, and Q, which the terminal
    // does not name, falls through to the common F2.
    EXPECT_EQ(decode(d, {{0, "\x1bOx\x1bOq\x1bOP\x1bOQ"}}),
              (std::vector<Key>{char_key('8'), char_key('1'), keys::home, keys::f_key(2)}));
    // A terminal entry that names a single byte or a plain character is no key sequence.
    KeyDecoder plain({{"\x7f", keys::del}, {"q", keys::up}}, Charset{});
    // Both entries are passed over: DEL stays Backspace and does not become Del, and q can still
    // be typed.
    EXPECT_EQ(decode(plain, {{0, "\x7fq"}}), (std::vector<Key>{keys::backspace, char_key('q')}));
}

}  // namespace
}  // namespace quarn
