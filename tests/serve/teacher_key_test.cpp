// The teacher's key: made fresh, read from the teacher's file, and compared.
#include "serve/teacher_key.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Both calls share `why`, and the fatal assertion ends the test before `a` or `b` is dereferenced
// if either key could not be made.
TEST(TeacherKey, NewKeysAre32HexDigitsAndDiffer) {
    std::string why;
    const std::optional<std::string> a = new_teacher_key(why), b = new_teacher_key(why);
    ASSERT_TRUE(a && b) << why;
    EXPECT_EQ(a->size(), 32u);
    EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos) << *a;
    EXPECT_NE(*a, *b);
}

TEST(TeacherKey, ComparedWholeWithLengthFoldedIn) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    // Near misses, each wrong in one way: a prefix one digit short, one digit too many, a change
    // in the first digit or only in the last, and the same digits in capitals. The key with a NUL
    // after it would pass a comparison that stopped at the terminator, so the length has to count.
    const struct {
        std::string given;
        bool same;
    } cases[] = {
        {key, true},
        {"", false},
        {key.substr(0, 31), false},
        {key + "0", false},
        {key + std::string(1, '\0'), false},
        {"1123456789abcdef0123456789abcdef", false},
        {"0123456789abcdef0123456789abcdee", false},
        {"0123456789ABCDEF0123456789ABCDEF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_key(c.given, key), c.same) << c.given;
    EXPECT_FALSE(same_key("", ""));
}

// The process id in the name keeps test programs running side by side off each other's file. Tests
// within one process reuse the path, so each must leave it free.
struct KeyFile : ::testing::Test {
    fs::path file = fs::temp_directory_path() / ("quarn-key-" + std::to_string(getpid()));
    void write(const std::string& text, mode_t mode) {
        // The file is made anew because a case may leave it at mode 0400, which an owner other
        // than root cannot open for writing.
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << text;
        // Creation is subject to the umask, so the exact mode is set afterwards. The temporary
        // stream has by then closed and written out its text.
        chmod(file.c_str(), mode);
    }
    void TearDown() override { fs::remove_all(file); }
};

TEST_F(KeyFile, TheFirstLineOfAFileOnlyItsOwnerCanRead) {
    const std::string good = "teacher-key_of.the~CLASS-2026";
    std::string longest;
    // A fixed seed gives the same varied 256 characters on every run. Unsigned arithmetic wraps;
    // the first step gives x = 1103527590, x >> 16 = 16838, and 16838 % 36 = 26, which picks '0'.
    for (unsigned x = 1; longest.size() < 256;) {
        x = x * 1103515245U + 12345U;
        longest += "abcdefghijklmnopqrstuvwxyz0123456789"[(x >> 16) % 36];
    }
    // The length limits are tested from both sides: 22 characters pass and 21 fail, 256 pass and
    // 257 fail. The guessable keys are within those limits, so their length is not what refuses
    // them.
    const struct {
        const char* name;
        std::string text;
        mode_t mode;
        std::optional<std::string> key;
        const char* why;  // a part of the refusal
    } cases[] = {
        {"one line", good + "\n", 0600, good, ""},
        {"no newline, owner read only", good, 0400, good, ""},
        {"a CRLF line and more lines", good + "\r\nsecond line\n", 0600, good, ""},
        {"the shortest", "Tq7-vXk2_pLm9.wRz4~bNc", 0600, "Tq7-vXk2_pLm9.wRz4~bNc", ""},
        {"the longest", longest, 0600, longest, ""},
        {"random hex", "3f9a0c7e51b2d8460e7f1a9c3b5d2e80\n", 0600,
         "3f9a0c7e51b2d8460e7f1a9c3b5d2e80", ""},
        {"one character", std::string(24, 'a'), 0600, std::nullopt, "too easy to guess"},
        {"seven different", "abcdefgabcdefgabcdefgab", 0600, std::nullopt, "too easy to guess"},
        {"one character as half", "aaaaaaaaaaaaabcdefghijkl", 0600, std::nullopt,
         "too easy to guess"},
        {"a piece repeated", "abcdefghabcdefghabcdefghabc", 0600, std::nullopt,
         "head -c 16 /dev/urandom"},
        {"others can read", good, 0604, std::nullopt, "(mode 0604)"},
        {"group can write", good, 0620, std::nullopt, "can be read or changed by others"},
        {"too short", "Tq7-vXk2_pLm9.wRz4~bN", 0600, std::nullopt, "is no key"},
        {"too long", longest + "k", 0600, std::nullopt, "is no key"},
        {"a blank in it", "teacher key of the class 2026", 0600, std::nullopt, "is no key"},
        {"a character outside the set", good + "/", 0600, std::nullopt, "is no key"},
        {"empty", "", 0600, std::nullopt, "is no key"},
        {"an empty first line", "\n" + good, 0600, std::nullopt, "is no key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.text, c.mode);
        // Fresh for each row, so that an earlier refusal's text cannot satisfy a later one.
        std::string why;
        EXPECT_EQ(read_teacher_key(file, why), c.key);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        if (!c.key) {
            EXPECT_NE(why.find(file.string()), std::string::npos) << why;
        }
    }
}

// Root's file may let one group read it (the service's, which runs as its own user); anyone
// else's may not, since its owner could let a whole group read the key.
TEST_F(KeyFile, AGroupMayReadOnlyRootsFile) {
    const std::string good = "teacher-key_of.the~CLASS-2026";
    std::string why;
    write(good, 0640);
    // Only root can create a root-owned file and give it away, so other users go straight to the
    // last refusal.
    if (geteuid() == 0) {
        EXPECT_EQ(read_teacher_key(file, why), good) << why;
        write(good, 0660);
        EXPECT_EQ(read_teacher_key(file, why), std::nullopt);
        EXPECT_NE(why.find("(mode 0660)"), std::string::npos) << why;
        write(good, 0640);
        // A group of -1 leaves the group as it was; only the owner changes. With or without this
        // block, the file read next has mode 0640 and an owner other than root.
        ASSERT_EQ(chown(file.c_str(), 65534, static_cast<gid_t>(-1)), 0);
    }
    EXPECT_EQ(read_teacher_key(file, why), std::nullopt);
    EXPECT_NE(why.find("(mode 0640); make it its owner's only: chmod 600 "), std::string::npos)
        << why;
    EXPECT_NE(why.find("chown root:GROUP"), std::string::npos) << why;
}

TEST_F(KeyFile, AMissingFileOrAFolderIsRefused) {
    std::string why;
    EXPECT_EQ(read_teacher_key(file, why), std::nullopt);
    EXPECT_NE(why.find("cannot read the teacher's key file"), std::string::npos) << why;
    fs::create_directory(file);
    // With no rights for group or others, the mode gives no ground for refusal, which leaves the
    // file type.
    chmod(file.c_str(), 0700);
    EXPECT_EQ(read_teacher_key(file, why), std::nullopt);
    EXPECT_NE(why.find("is not a file"), std::string::npos) << why;
}

}  // namespace
}  // namespace quarn
