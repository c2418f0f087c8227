#include "console/terminal/glyphs.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace quarn {
namespace {

// The locale decides which glyphs a terminal shows in one cell.
class InLocale {
  public:
    explicit InLocale(const char* name) : old_(std::setlocale(LC_CTYPE, nullptr)) {
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~InLocale() { std::setlocale(LC_CTYPE, old_.c_str()); }
    bool ok() const { return ok_; }

  private:
    std::string old_;
    bool ok_ = false;
};

TEST(Glyphs, UnicodeInUtf8AndTheAsciiStandInsElsewhere) {
    struct Case {
        const char* name;
        int code;
        std::string utf8, ascii;
    };
    const Case cases[] = {
        {"letter", 'A', "A", "A"},
        {"smiley, a control code's glyph", 1, "\u263A", "@"},
        {"double corner", 201, "\u2554", "+"},
        {"accented letter", 130, "\u00E9", "e"},
        {"house", 127, "\u2302", "^"},
    };
    InLocale utf8_locale("C.UTF-8");
    ASSERT_TRUE(utf8_locale.ok());
    const GlyphTable utf8 = terminal_glyphs(true);
    const GlyphTable plain = terminal_glyphs(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8[c.code], c.utf8);
        EXPECT_EQ(plain[c.code], c.ascii);
    }
    // Where the locale cannot show a glyph in one cell, its stand-in is sent instead.
    InLocale c_locale("C");
    EXPECT_EQ(terminal_glyphs(true)[201], "+");
}

}  // namespace
}  // namespace quarn
