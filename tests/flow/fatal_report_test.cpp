// The fatal report names the playing folder, on the screen and on
// standard error; a missing file's line on standard error also says where the supplied copies
// are, since copying them in is the usual mend.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../data/temp_folder.hpp"
#include "app/playing_folder.hpp"
#include "base/program_end.hpp"
#include "console/scripted_platform.hpp"
#include "flow/steps.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(FatalReport, NamesTheFolderAndForAMissingFileTheSuppliedCopies) {
    const std::optional<std::filesystem::path> supplied = supplied_data_folder();
    ASSERT_TRUE(supplied);
    const std::string hint = " (the supplied data files are in " + supplied->string() + ")";
    struct Case {
        const char* name;
        const char* remove;      // data file taken out of the folder, or nullptr
        const char* verse_bank;  // replaces the supplied verse bank, or nullptr
        std::string line;        // the report's line; FOLDER stands for the folder
        bool hint;
    };
    const Case cases[] = {
        {"no verse bank", "Quarn.Dat", nullptr, "File not found (reading Quarn.Dat in FOLDER)",
         true},
        {"no run counter", "QDNUM.DAT", nullptr, "File not found (reading QDNUM.DAT in FOLDER)",
         true},
        {"a verse bank ending in an empty line", nullptr, "1,\"Genesis 1:1\",\"IN\"\r\n\r\n",
         "Input past end of file (reading Quarn.Dat in FOLDER)", false},
        {"a verse bank too small to play", nullptr, "1,\"Genesis 1:1\",\"IN\"\r\n",
         "Quarn.Dat holds fewer than 10 verses that can be asked (checking Quarn.Dat in FOLDER)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        for (const char* name : data_file_names)
            std::filesystem::copy_file(*supplied / name, dir.path / name);
        if (c.remove) std::filesystem::remove(dir.path / c.remove);
        if (c.verse_bank) dir.write("Quarn.Dat", c.verse_bank);
        std::string line = c.line;
        if (const auto at = line.find("FOLDER"); at != std::string::npos)
            line.replace(at, 6, dir.path.string());

        ScriptedPlatform p;
        Console con{p};
        Game g{con, dir.path};
        p.type("x").after(1s).type("k");  // past the title, then past the report
        try {
            run_game(g);
            ADD_FAILURE() << "ended normally";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.status, 1);
            EXPECT_EQ(end.message, line + (c.hint ? hint : ""));
        }
        // On the screen the line wraps at 40 columns, above the key prompt.
        const Screen& report = p.presented.front().screen;
        std::string shown;
        for (int row = 1; row <= 24; ++row) shown += row_text(report, row);
        EXPECT_NE(shown.find(line), std::string::npos) << shown;
        EXPECT_EQ(row_text(report, 24, 1, 31), "Hit any key to return to system");
    }
}

}  // namespace
}  // namespace quarn
