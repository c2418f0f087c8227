// Copies that claim a free name (whole files, and no name taken twice even by programs copying
// into one folder at the same moment), and writes that a swapped temporary file cannot redirect.
#include "data/free_name_copy.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <set>
#include <vector>

#include "child_process.hpp"
#include "data/fatal_error.hpp"
#include "data/file_replace.hpp"
#include "temp_folder.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

std::string numbered(int n) {
    return "Quarn.Dat.bak" + (n == 0 ? "" : "." + std::to_string(n));
}

TEST(CopyToFreeName, TakesTheFirstFreeNameAndLeavesTheOthersAlone) {
    const TempFolder dir;
    dir.write("Quarn.Dat.bak", "first");
    dir.write("Quarn.Dat.bak.1", "second");
    std::error_code ec;
    EXPECT_EQ(copy_to_free_name("new bytes", dir.path, numbered, 0666, ec), "Quarn.Dat.bak.2");
    EXPECT_FALSE(ec);
    EXPECT_EQ(dir.read("Quarn.Dat.bak"), "first");
    EXPECT_EQ(dir.read("Quarn.Dat.bak.1"), "second");
    EXPECT_EQ(dir.read("Quarn.Dat.bak.2"), "new bytes");

    // Out of names: nothing is taken, and no temporary file is left behind.
    const auto only_the_first = [](int n) { return n == 0 ? numbered(0) : std::string(); };
    EXPECT_EQ(copy_to_free_name("more", dir.path, only_the_first, 0666, ec), "");
    EXPECT_FALSE(ec);
    // A folder that is not there fails the same way clean.
    EXPECT_EQ(copy_to_free_name("more", dir.path / "nowhere", numbered, 0666, ec), "");
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_EQ(dir.listing(), "Quarn.Dat.bak Quarn.Dat.bak.1 Quarn.Dat.bak.2");
}

TEST(CopyToFreeName, CopiesAtTheSameMomentNeverShareAName) {
    const TempFolder dir;
    constexpr int children = 8, copies = 10;
    fs::create_directory(dir.path / "out");
    std::vector<std::unique_ptr<test::Child>> running;
    for (int c = 0; c < children; ++c)
        running.push_back(std::make_unique<test::Child>([&, c](int) {
            while (!fs::exists(dir.path / "go")) ::usleep(200);  // all start together
            for (int k = 0; k < copies; ++k) {
                std::error_code ec;
                const std::string bytes = "copy " + std::to_string(c * copies + k);
                if (copy_to_free_name(bytes, dir.path / "out", numbered, 0666, ec).empty() || ec)
                    return 1;
            }
            return 0;
        }));
    dir.write("go", "");
    for (auto& child : running) EXPECT_EQ(child->finish().status, 0);
    // Every copy under a name of its own, whole.
    std::set<std::string> contents;
    for (int n = 0; n < children * copies; ++n) {
        std::ifstream in(dir.path / "out" / numbered(n), std::ios::binary);
        contents.insert({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(children * copies));
    for (int n = 0; n < children * copies; ++n)
        EXPECT_TRUE(contents.count("copy " + std::to_string(n))) << n;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "out"), fs::directory_iterator()),
              children * copies);
}

// Two copies that have both written their file and both go to claim the first name together:
// each copy waits, with its file written, until the other has come as far.
TEST(CopyToFreeName, TwoCopiesClaimingTheSameNameTogetherTakeTwoNames) {
    const TempFolder dir;
    fs::create_directory(dir.path / "out");
    int arrived[2], go[2];
    ASSERT_EQ(::pipe(arrived), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::vector<std::unique_ptr<test::Child>> copies;
    for (int c = 0; c < 2; ++c)
        copies.push_back(std::make_unique<test::Child>([&, c](int out) {
            const auto meet = [&](const fs::path&) {
                char b = 'a';
                if (::write(arrived[1], &b, 1) != 1 || ::read(go[0], &b, 1) != 1) ::_exit(4);
            };
            std::error_code ec;
            test::tell(out, copy_to_free_name("copy " + std::to_string(c), dir.path / "out",
                                              numbered, 0666, ec, meet));
            return ec ? 1 : 0;
        }));
    char b;
    for (int c = 0; c < 2; ++c) ASSERT_EQ(::read(arrived[0], &b, 1), 1) << "copy " << c;
    ASSERT_EQ(::write(go[1], "gg", 2), 2);  // both hold a written file: let them claim
    std::set<std::string> names;
    for (auto& copy : copies) {
        const test::ChildResult r = copy->finish();
        EXPECT_EQ(r.status, 0);
        names.insert(r.output);
    }
    EXPECT_EQ(names, (std::set<std::string>{numbered(0), numbered(1)}));
    std::set<std::string> contents;
    for (const std::string& name : names) contents.insert(dir.read("out/" + name));
    EXPECT_EQ(contents, (std::set<std::string>{"copy 0", "copy 1"}));
    for (int fd : {arrived[0], arrived[1], go[0], go[1]}) ::close(fd);
}

// Another user swaps the temporary file for a link to a file of the player's, between the write
// and the step that puts the copy in place: nothing reaches that file.
TEST(DataFileWrites, ATemporaryFileSwappedForALinkNeverLeadsTheWriteElsewhere) {
    const TempFolder dir;
    dir.write("diary.txt", "private\n");
    ::chmod((dir.path / "diary.txt").c_str(), 0600);
    dir.write("TOP.DAT", "\"A\",\"B\",9\r\n");
    const auto swap = [&](const fs::path& temp) {
        fs::rename(temp, dir.path / "moved away");
        fs::create_symlink(dir.path / "diary.txt", temp);
    };
    const auto victim_unchanged = [&] {
        EXPECT_EQ(dir.read("diary.txt"), "private\n");
        EXPECT_EQ(fs::status(dir.path / "diary.txt").permissions(), fs::perms(0600));
    };

    std::error_code ec;
    EXPECT_EQ(copy_to_free_name("the old bank", dir.path, numbered, 0666, ec, swap),
              "Quarn.Dat.bak");
    EXPECT_FALSE(ec);
    EXPECT_EQ(dir.read("Quarn.Dat.bak"), "the old bank");  // the file written, not the link
    victim_unchanged();

    try {
        replace_data_file(dir.path / "TOP.DAT", "\"C\",\"D\",1\r\n", "replacing TOP.DAT", {}, swap);
        ADD_FAILURE() << "replaced";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text(), "Path/File access error (replacing TOP.DAT)");
    }
    EXPECT_EQ(dir.read("TOP.DAT"), "\"A\",\"B\",9\r\n");
    victim_unchanged();
}

// A copy that does not fit says why, as any write does, and leaves nothing behind.
TEST(CopyToFreeName, ACopyPastTheFileSizeLimitGivesItsTrueCause) {
    const TempFolder dir;
    const test::ChildResult r = test::run_in_child([&](int) -> int {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::error_code ec;
        copy_to_free_name("longer than four bytes", dir.path, numbered, 0666, ec);
        fail_file(ec.value(), "writing Quarn.Dat.bak");
    });
    EXPECT_EQ(r.output, "File too large (writing Quarn.Dat.bak)");
    EXPECT_EQ(dir.listing(), "");
}

}  // namespace
}  // namespace quarn
