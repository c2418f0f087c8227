// The instructions page names the translation of the verse bank in use in its rows 16 and 17.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../data/temp_folder.hpp"
#include "console/scripted_platform.hpp"
#include "flow/steps.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path supplied = std::filesystem::path(QUARN_SOURCE_DIR) / "data";

// The supplied bank with one record added after its verses.
std::string niv_with(const std::string& record) {
    std::ifstream in(supplied / "Quarn.Dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {}) + record;
}

TEST(Instructions, Rows16And17NameTheTranslationOfTheBank) {
    struct Case {
        const char* name;
        std::string bank;  // the bytes of Quarn.Dat; empty: the supplied file of that name
        const char* file;
        const char* row16;
        const char* row17;
    };
    const Case cases[] = {
        {"no name record: the page as it has always been", "", "Quarn.Dat",
         "used are from the New International", "Version Bible."},
        {"the King James Version bank", "", "Quarn-KJV.Dat", "used are from the King James",
         "Version Bible."},
        {"a name that fits on row 16 with the sentence's end", niv_with("0,\"Geneva\",\"GNV\"\r\n"),
         "", "used are from the Geneva Bible.", ""},
        {"a long name is cut at a word",
         niv_with("0,\"Revised Standard Version Second Catholic Edition\",\"RSV2CE\"\r\n"), "",
         "used are from the Revised Standard", "Version Second Catholic Bible."},
        {"a first word too long for a row keeps what fits",
         niv_with("0,\"Abcdefghijklmnopqrstuvwxyz0123456789 Version\",\"X\"\r\n"), "",
         "used are from the", "Abcdefghijklmnopqrstuvwxyz01 Bible."},
        {"the World English Bible bank: no second Bible", "", "Quarn-WEB.Dat",
         "used are from the World English", "Bible with Deuterocanon."},
        {"control codes and runs of blanks are single blanks",
         niv_with("0,\"  New\r\nLiving\t\x07  Translation \",\"NLT\"\r\n"), "",
         "used are from the New Living", "Translation Bible."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        if (c.bank.empty())
            std::filesystem::copy_file(supplied / c.file, dir.path / "Quarn.Dat");
        else
            dir.write("Quarn.Dat", c.bank);
        dir.write("QDNUM.DAT", "5\r\n");

        ScriptedPlatform p;
        Console con{p};
        Game g{con, dir.path};
        p.after(1s).type("x");  // the page is shown while the game waits
        ASSERT_EQ(load_and_instruct(g), Step::start_new_game);
        ASSERT_FALSE(p.presented.empty());
        const Screen& page = p.presented.back().screen;

        // The whole inside of the frame, so that nothing of a longer text is left over.
        const std::string row16 = c.row16, row17 = c.row17;
        EXPECT_EQ(row_text(page, 16, 4, 39), " " + row16 + std::string(35 - row16.size(), ' '));
        EXPECT_EQ(row_text(page, 17, 4, 39), " " + row17 + std::string(35 - row17.size(), ' '));
        for (int col = 5; col < 5 + static_cast<int>(row16.size()); ++col)
            EXPECT_EQ(page.at(16, col).attr, attribute(0, 3)) << col;
        for (int col = 5; col < 5 + static_cast<int>(row17.size()); ++col)
            EXPECT_EQ(page.at(17, col).attr, attribute(0, 3)) << col;
        EXPECT_EQ(row_text(page, 15, 5, 38), "need your Bible.  Verses and words");
        EXPECT_EQ(row_text(page, 18, 4, 39), std::string(36, ' '));
        EXPECT_EQ(page.at(16, 3).code, 186);  // the frame stands
        EXPECT_EQ(page.at(17, 40).code, 186);
    }
}

}  // namespace
}  // namespace quarn
