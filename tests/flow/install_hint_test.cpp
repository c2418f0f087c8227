// The line left on standard error after a failed start-up: a missing data file also names the
// folder of the installed copies, since an empty folder is the usual way to meet it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../data/temp_folder.hpp"
#include "console/program_end.hpp"
#include "console/scripted_platform.hpp"
#include "flow/steps.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(InstallHint, NamesTheInstalledCopiesOnlyForAMissingFile) {
    const std::string hint = " (installed copies of the data files are in " QUARN_DATA_DIR
                             "; copy them into this folder)";
    struct Case {
        const char* name;
        const char* remove;      // data file taken out of the folder, or nullptr
        const char* verse_bank;  // replaces the supplied verse bank, or nullptr
        std::string message;
    };
    const Case cases[] = {
        {"no verse bank", "Quarn.Dat", nullptr, "File not found (reading Quarn.Dat)" + hint},
        {"no run counter", "QDNUM.DAT", nullptr, "File not found (reading QDNUM.DAT)" + hint},
        {"a verse bank ending in an empty line", nullptr, "1,\"Genesis 1:1\",\"IN\"\r\n\r\n",
         "Input past end of file (reading Quarn.Dat)"},
    };
    const std::filesystem::path supplied = std::filesystem::path(QUARN_SOURCE_DIR) / "data";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        for (const char* name : {"Quarn.Dat", "QDNUM.DAT", "TOP.DAT"})
            std::filesystem::copy_file(supplied / name, dir.path / name);
        if (c.remove) std::filesystem::remove(dir.path / c.remove);
        if (c.verse_bank) dir.write("Quarn.Dat", c.verse_bank);

        ScriptedPlatform p;
        Console con{p};
        Game g{con, dir.path};
        p.type("x").after(1s).type("k");  // past the title, then past the report
        try {
            run_game(g);
            ADD_FAILURE() << "ended normally";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.status, 1);
            EXPECT_EQ(end.message, c.message);
        }
    }
}

}  // namespace
}  // namespace quarn
