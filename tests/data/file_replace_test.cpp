// What a replaced data file keeps of the file it replaces.
#include "data/file_replace.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "temp_folder.hpp"

namespace quarn {
namespace {

// A replaced file keeps the old file's read and write bits, and only those: a planted
// set-user-id or executable file becomes no program of the player's.
TEST(DataFileWrites, AReplacedFileKeepsAtMostTheReadAndWriteBits) {
    struct Case {
        mode_t before, after;
    };
    const Case cases[] = {{0644, 0644},  {0600, 0600}, {0666, 0666},
                          {06777, 0666}, {0755, 0644}, {01664, 0664}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before));
        const TempFolder dir;
        dir.write("QDNUM.DAT", "5\r\n");
        ::chmod((dir.path / "QDNUM.DAT").c_str(), c.before);
        replace_data_file(dir.path / "QDNUM.DAT", "6\r\n", "replacing QDNUM.DAT");
        struct stat st {};
        ASSERT_EQ(::stat((dir.path / "QDNUM.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(dir.read("QDNUM.DAT"), "6\r\n");
    }
}

}  // namespace
}  // namespace quarn
