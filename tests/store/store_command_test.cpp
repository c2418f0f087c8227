// The store's commands as a user runs them: --scores, --export and --import with --store.
#include <gtest/gtest.h>

#include <sstream>

#include "../data/temp_folder.hpp"
#include "app/command.hpp"
#include "test_postgres.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), "quarn-drill");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    Outcome r;
    r.status = run_command(static_cast<int>(args.size()), argv.data(), fs::temp_directory_path(),
                           false, out, err, [](const fs::path&) { return 0; });
    r.out = out.str();
    r.err = err.str();
    return r;
}

TEST(StoreCommand, ImportScoresAndExportGiveTheFoldersOwn) {
    const TestDatabase db;
    if (!db.ready()) {
        if (!db.admin.empty()) FAIL() << db.why;
        GTEST_SKIP() << db.why;
    }
    const TempFolder folder, out;
    folder.write("TOP.DAT", "\"ann\",\"01-01-93\",120\r\n\"Bo Li\",\"2/3\",640\r\n\"\",\"\",0\r\n");
    folder.write("QDNUM.DAT", "5\r\n9\r\n");
    folder.write("RESULTS.CSV", "time,joining name\r\n2026-12-25T10:00:00+00:00,\"a,b\"\r\n");
    const Outcome imported = run({"--store", db.uri, "--import", folder.path.string()});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    EXPECT_NE(imported.out.find("Loaded the files of " + folder.path.string()), std::string::npos);

    const Outcome from_folder = run({"--scores", "--folder", folder.path.string()});
    const Outcome from_store =
        run({"--store", db.uri, "--scores", "--folder", folder.path.string()});
    EXPECT_EQ(from_store.status, 0) << from_store.err;
    EXPECT_EQ(from_store.out, from_folder.out);
    EXPECT_NE(from_store.out.find("BO LI"), std::string::npos);

    const Outcome again = run({"--store", db.uri, "--import", folder.path.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already holds a list, a counter or results; import only into a new "
                             "store"),
              std::string::npos)
        << again.err;

    const fs::path to = out.path / "backup";
    const Outcome exported = run({"--store", db.uri, "--export", to.string()});
    EXPECT_EQ(exported.status, 0) << exported.err;
    for (const char* name : {"TOP.DAT", "QDNUM.DAT"}) {
        std::ifstream in(to / name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), folder.read(name)) << name;
    }
}

TEST(StoreCommand, AStoreThatCannotBeUsedSaysSoInOneLine) {
    const Outcome password =
        run({"--store", "postgresql://quarn:secret@db.invalid/quarn", "--scores"});
    EXPECT_EQ(password.status, 2);
    EXPECT_EQ(password.err.find("secret"), std::string::npos);
    EXPECT_NE(password.err.find("--store takes no password in its URI"), std::string::npos);

    const Outcome away =
        run({"--store", "host=/nonexistent-quarn user=quarn dbname=quarn", "--scores"});
    EXPECT_EQ(away.status, 1);
    EXPECT_EQ(
        away.err.rfind("quarn-drill: cannot reach the store quarn@/nonexistent-quarn/quarn: ", 0),
        0u)
        << away.err;
    EXPECT_EQ(std::count(away.err.begin(), away.err.end(), '\n'), 1);
}

}  // namespace
}  // namespace quarn
