/*
 * Checks over all 256 byte values that to_upper changes a to z and leaves code page letters such
 * as 0x82 alone.
 */
#include "base/letter_case.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(LetterCase, ToUpperFoldsOnlyAsciiLowerCase) {
    EXPECT_EQ(to_upper("aZ{\x82q"), "AZ{\x82Q");
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string up = to_upper(all);
    for (int c = 0; c < 256; ++c) {
        const int want = (c >= 'a' && c <= 'z') ? c - 32 : c;
        // Where char is signed, bytes from 128 up would compare as negative numbers without this
        // cast.
        EXPECT_EQ(static_cast<unsigned char>(up[static_cast<std::size_t>(c)]), want) << c;
    }
}

}  // namespace
}  // namespace quarn
