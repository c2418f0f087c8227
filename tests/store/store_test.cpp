#include "store/store.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "../data/temp_folder.hpp"
#include "data/high_score_file.hpp"
#include "data/record_file.hpp"
#include "data/results_file.hpp"
#include "data/run_counter.hpp"
#include "store/live_store.hpp"
#include "store/store_retry.hpp"
#include "test_postgres.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

std::string records(const std::vector<HighScoreEntry>& entries) {
    std::string out;
    for (const HighScoreEntry& e : entries) out += encode_record({e.name, e.date, e.score});
    return out;
}

// What a game does with its entry in a folder: appended, then the list reloaded, sorted and
// rewritten with 11 places.
void enter_in_folder(const std::filesystem::path& folder, const HighScoreEntry& e) {
    append_high_score(folder, e.name, e.date, e.score);
    HighScoreTable table;
    const int n = load_high_scores(table, folder, high_score_file_alt);
    sort_high_scores(table, n);
    rewrite_high_scores(table, folder);
}

std::string request_id(const std::string& prefix, int n) {
    return prefix + "-" + std::to_string(n);
}

#define NEED_POSTGRES(db)                        \
    const TestDatabase db;                       \
    if (!db.ready()) {                           \
        if (!db.admin.empty()) FAIL() << db.why; \
        GTEST_SKIP() << db.why;                  \
    }

TEST(Store, ClaimsFromManyConnectionsAtOnceAreDistinctAndInSequence) {
    NEED_POSTGRES(db);
    { const Store first(db.uri); }  // the schema, made once
    constexpr int connections = 8, rounds = 20;
    std::vector<std::vector<float>> got(connections);
    std::vector<std::string> failures(connections);
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&, c] {
            try {
                Store store(db.uri);
                for (int r = 0; r < rounds; ++r) {
                    // A batch of two asks, the second for a block of three.
                    const auto values = store.claim({{request_id("a" + std::to_string(c), r), 1},
                                                     {request_id("b" + std::to_string(c), r), 3}});
                    for (const auto& v : values) got[c].insert(got[c].end(), v.begin(), v.end());
                }
            } catch (const StoreError& e) {
                failures[c] = e.what();
            }
        });
    for (std::thread& t : threads) t.join();
    std::set<float> all;
    for (int c = 0; c < connections; ++c) {
        EXPECT_EQ(failures[c], "");
        all.insert(got[c].begin(), got[c].end());
        // Each connection's values rise, as one claimer's do.
        EXPECT_TRUE(std::is_sorted(got[c].begin(), got[c].end()));
    }
    constexpr int total = connections * rounds * 4;
    ASSERT_EQ(all.size(), static_cast<std::size_t>(total));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), total);
    Store store(db.uri);
    EXPECT_EQ(store.last_counter(), total);
}

TEST(Store, ClaimsKeepTheFilesWrapAndExportAsTheFileWouldBe) {
    NEED_POSTGRES(db);
    const TempFolder files, start, out;
    for (const TempFolder* f : {&files, &start}) f->write("QDNUM.DAT", "12\r\n32765\r\n");
    Store store(db.uri);
    store.import_folder(start.path);
    std::vector<float> from_file;
    for (int i = 0; i < 5; ++i) from_file.push_back(claim_run_counter(files.path));
    std::vector<float> from_store;
    for (const auto& values : {store.claim({{"w-1", 2}}), store.claim({{"w-2", 1}, {"w-3", 2}})})
        for (const auto& v : values) from_store.insert(from_store.end(), v.begin(), v.end());
    EXPECT_EQ(from_file, (std::vector<float>{32766, 32767, -32767, -32766, -32765}));
    EXPECT_EQ(from_store, from_file);
    // 32767 was stored as -32768; a retried ask gets what it got.
    EXPECT_EQ(store.claim({{"w-1", 2}})[0], (std::vector<float>{32766, 32767}));
    store.export_folder(out.path);
    EXPECT_EQ(out.read("QDNUM.DAT"), files.read("QDNUM.DAT"));
}

TEST(Store, TheListKeepsTheFilesTieRules) {
    NEED_POSTGRES(db);
    struct Case {
        const char* name;
        std::vector<HighScoreEntry> start;
        std::vector<HighScoreEntry> entered;
        std::vector<int> places;  // each entry's place once all are in
    };
    const std::vector<HighScoreEntry> supplied(11, HighScoreEntry{"", "", 0});
    std::vector<HighScoreEntry> full;
    for (int i = 0; i < 11; ++i)
        full.push_back({"P" + std::to_string(i), "01-01-93", 1000.0f - 50 * static_cast<float>(i)});
    const Case cases[] = {
        {"into the supplied empty list", supplied, {{"ANN", "24-12-26", 500}}, {1}},
        {"a tie goes after the entries scoring as high", full, {{"TIE", "25-12-26", 800}}, {6}},
        {"two ties in a row keep their order",
         full,
         {{"FIRST", "x", 900}, {"SECOND", "y", 900}},
         {4, 5}},
        {"a later higher entry moves an earlier one down",
         full,
         {{"LOW", "x", 600}, {"HIGH", "y", 1200}},
         {11, 1}},
        {"an entry past the eleventh place is cut off", full, {{"CUT", "x", 400}}, {12}},
        {"a short list from a hand edit",
         {{"ONE", "a", 10}, {"TWO", "b", 5}},
         {{"MID", "c", 7}, {"LAST", "d", 5}},
         {2, 4}},
        {"quotes are kept as the file keeps them", supplied, {{"O\"NEIL", "1\"2", 3}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder files, one_by_one, batch;
        files.write("TOP.DAT", records(c.start));
        for (const HighScoreEntry& e : c.entered) enter_in_folder(files.path, e);
        for (const bool together : {false, true}) {
            SCOPED_TRACE(together ? "in one batch" : "one by one");
            const TempFolder start, out;
            start.write("TOP.DAT", records(c.start));
            db.sql(
                "DROP TABLE IF EXISTS quarn_schema, quarn_counter, quarn_claims, quarn_list, "
                "quarn_entries, quarn_results, quarn_servers, quarn_old_lists, quarn_live");
            Store store(db.uri);
            store.import_folder(start.path);
            std::vector<int> places;
            HighScoreTable list;
            int n = 0;
            if (together) {
                std::vector<EntryAsk> asks;
                for (std::size_t i = 0; i < c.entered.size(); ++i)
                    asks.push_back({request_id("t", static_cast<int>(i)), c.entered[i]});
                places = store.enter(asks, list, n);
                EXPECT_EQ(places, c.places);
            } else {
                for (std::size_t i = 0; i < c.entered.size(); ++i)
                    places.push_back(store.enter(
                        {{request_id("o", static_cast<int>(i)), c.entered[i]}}, list, n)[0]);
                EXPECT_EQ(places.back(), c.places.back());
            }
            EXPECT_EQ(n, high_scores_kept);
            store.export_folder(out.path);
            EXPECT_EQ(out.read("TOP.DAT"), files.read("TOP.DAT"));
        }
    }
}

TEST(Store, ARetriedWriteIsDoneOnceAndAnsweredAsTheFirstTime) {
    NEED_POSTGRES(db);
    Store store(db.uri);
    const std::vector<float> first = store.claim({{"game-1", 1}})[0];
    EXPECT_EQ(store.claim({{"game-1", 1}})[0], first);
    EXPECT_EQ(store.claim({{"game-2", 1}, {"game-2", 1}})[0], store.claim({{"game-2", 1}})[0]);
    EXPECT_EQ(store.last_counter(), 2);

    HighScoreTable list;
    int n = 0;
    const int place = store.enter({{"entry-1", {"ANN", "x", 50}}}, list, n)[0];
    store.enter({{"entry-2", {"BOB", "y", 60}}}, list, n);
    // ANN's place is told as it was; she is not entered twice.
    EXPECT_EQ(store.enter({{"entry-1", {"ANN", "x", 50}}}, list, n)[0], place);
    EXPECT_EQ(list.at(1).name, "BOB");
    EXPECT_EQ(list.at(2).name, "ANN");
    EXPECT_EQ(list.at(3).name, "");

    store.record({{"result-1", "line one"}});
    store.record({{"result-1", "line one"}, {"result-2", "line two"}});
    EXPECT_EQ(store.results_csv(), std::string(results_header) + "\r\nline one\r\nline two\r\n");
}

TEST(Store, TheResultsViewReadsWhatIsNewAndAllAgainWhenOneCommittedLate) {
    NEED_POSTGRES(db);
    Store store(db.uri);
    const std::string header = std::string(results_header) + "\r\n";
    ResultsView view;
    EXPECT_TRUE(store.read_results(view));
    EXPECT_EQ(view.csv, header);
    EXPECT_FALSE(store.read_results(view));
    store.record({{"r-1", "one"}});
    EXPECT_TRUE(store.read_results(view));
    EXPECT_EQ(view.csv, header + "one\r\n");
    // Another server's record takes its seq first and commits after a later one is read.
    PGconn* other = PQconnectdb(db.uri.c_str());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    PQclear(PQexec(other, "BEGIN"));
    PQclear(PQexec(other, "INSERT INTO quarn_results (request, line) VALUES ('r-2', 'two')"));
    store.record({{"r-3", "three"}});
    EXPECT_TRUE(store.read_results(view));
    EXPECT_EQ(view.csv, header + "one\r\nthree\r\n");
    PQclear(PQexec(other, "COMMIT"));
    PQfinish(other);
    EXPECT_TRUE(store.read_results(view));
    EXPECT_EQ(view.csv, store.results_csv());
    EXPECT_EQ(view.csv, header + "one\r\ntwo\r\nthree\r\n");
}

TEST(Store, TheTeachersActionsAskedAgainAreDoneOnce) {
    NEED_POSTGRES(db);
    Store store(db.uri);
    HighScoreTable list;
    int n = 0;
    store.enter({{"e-1", {"ANN", "x", 900}}, {"e-2", {"BOB", "y", 800}}, {"e-3", {"CY", "z", 700}}},
                list, n);
    const auto any = [](const HighScoreEntry&) { return true; };
    EXPECT_TRUE(store.remove_entry(1, any, "remove-1"));
    // Asked again (its answer lost), it removes no second entry and answers as it did.
    EXPECT_TRUE(store.remove_entry(1, any, "remove-1"));
    ASSERT_EQ(store.load_list(list), 10);
    EXPECT_EQ(list.at(1).name, "BOB");
    EXPECT_FALSE(store.remove_entry(
        1, [](const HighScoreEntry&) { return false; }, "remove-2"));
    EXPECT_EQ(store.load_list(list), 10);

    HighScoreTable fresh;
    EXPECT_EQ(store.new_list(fresh, 11, "new-1"), 1);
    EXPECT_EQ(store.new_list(fresh, 11, "new-1"), 1);
    EXPECT_EQ(store.new_list(fresh, 11, "new-2"), 2);
    Store check(db.uri);
    EXPECT_EQ(check.load_list(list), 11);
    EXPECT_EQ(db.sql("DO $$ BEGIN IF (SELECT count(DISTINCT kept) FROM quarn_old_lists) <> 2 OR "
                     "(SELECT count(*) FROM quarn_old_lists WHERE kept = 1) <> 10 THEN "
                     "RAISE EXCEPTION 'old lists'; END IF; END $$"),
              "");
}

TEST(StoreRetry, AWriteWhoseAnswerWasLostIsTriedAgainAndDoneOnce) {
    NEED_POSTGRES(db);
    std::vector<std::pair<RetryNews, std::string>> told;
    const RetryLog log = [&](RetryNews news, const std::string&, const std::string& why) {
        told.emplace_back(news, why);
    };
    std::optional<Store> store;
    int tries = 0;
    // Each try writes, the first as if its connection went before the answer came.
    const std::string why = with_retry(
        store, db.uri,
        [&](Store& s) {
            s.record({{"once-1", "the line"}});
            HighScoreTable list;
            int n = 0;
            s.enter({{"once-2", {"ANN", "x", 50}}}, list, n);
            if (++tries == 1) throw StoreError("server closed the connection unexpectedly");
        },
        log);
    EXPECT_EQ(why, "");
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(store->results_csv(), std::string(results_header) + "\r\nthe line\r\n");
    HighScoreTable list;
    ASSERT_EQ(store->load_list(list), 11);
    EXPECT_EQ(list.at(1).name, "ANN");
    EXPECT_EQ(list.at(2).name, "");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], std::pair(RetryNews::retried,
                                 std::string("server closed the connection unexpectedly")));
    EXPECT_EQ(told[1].first, RetryNews::answers_again);

    // A store that never answers: tried until the limit, then told why.
    told.clear();
    std::optional<Store> away;
    const auto began = std::chrono::steady_clock::now();
    const std::string failed = with_retry(
        away, "host=/nonexistent-quarn dbname=quarn", [](Store&) {}, log, 500ms);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 500ms);
    EXPECT_NE(failed.find("/nonexistent-quarn"), std::string::npos) << failed;
    EXPECT_FALSE(away.has_value());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].first, RetryNews::retried);
    EXPECT_EQ(told[1], std::pair(RetryNews::failed, failed));
}

TEST(Store, ANewerSchemaIsRefusedAndAnOlderProgramSaysWhy) {
    NEED_POSTGRES(db);
    { const Store made(db.uri); }
    ASSERT_EQ(db.sql("UPDATE quarn_schema SET version = 99"), "");
    try {
        const Store refused(db.uri);
        FAIL() << "a newer schema was used";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("the store's schema is version 99, newer than this "
                                             "program's 3"),
                  std::string::npos)
            << e.what();
    }
}

TEST(Store, AnOlderSchemaIsUpgradedInPlaceKeepingWhatItHolds) {
    NEED_POSTGRES(db);
    // As versions 1 and 2 left it.
    for (const auto& [version, dropped] : std::vector<std::pair<int, std::string>>{
             {1, "quarn_servers, quarn_old_lists, quarn_live"}, {2, "quarn_live"}}) {
        SCOPED_TRACE(version);
        db.sql(
            "DROP TABLE IF EXISTS quarn_schema, quarn_counter, quarn_claims, quarn_list, "
            "quarn_entries, quarn_results, quarn_servers, quarn_old_lists, quarn_live");
        {
            Store made(db.uri);
            made.claim({{"kept", 3}});
        }
        ASSERT_EQ(db.sql("DROP TABLE " + dropped +
                         "; UPDATE quarn_schema SET version = " + std::to_string(version)),
                  "");
        Store upgraded(db.uri);
        EXPECT_EQ(upgraded.last_counter(), 3);
        EXPECT_EQ(upgraded.beat("a", "[{\"name\":\"x\"}]", 10), "");
        EXPECT_EQ(upgraded.beat("b", "[]", 10), "{\"name\":\"x\"}");
        EXPECT_EQ(db.sql("SELECT owner FROM quarn_live"), "");
        PGconn* c = PQconnectdb(db.uri.c_str());
        PGresult* r = PQexec(c, "SELECT version FROM quarn_schema");
        EXPECT_STREQ(PQgetvalue(r, 0, 0), "3");
        PQclear(r);
        PQfinish(c);
    }
}

TEST(Store, ExportIsByteForByteWhatTheFolderWouldHold) {
    NEED_POSTGRES(db);
    const TempFolder files, start, out;
    const std::string top = records(std::vector<HighScoreEntry>(11, HighScoreEntry{"", "", 0}));
    for (const TempFolder* f : {&files, &start}) {
        f->write("TOP.DAT", top);
        f->write("QDNUM.DAT", "41\r\n");
    }
    Store store(db.uri);
    store.import_folder(start.path);
    GameResult one;
    one.time = 1767000000;
    one.joining_name = "=Ann, \"the\" first";
    one.scores = {812, 0};
    one.right = {7, 0};
    one.entered_list = true;
    GameResult two = one;
    two.players = 2;
    two.names = {"A\r\nB", "C"};
    two.scores = {-50, 310};
    int k = 0;
    HighScoreTable list;
    int n = 0;
    for (const GameResult& r : {one, two}) {
        const float counter = claim_run_counter(files.path);
        EXPECT_EQ(store.claim({{request_id("c", k), 1}})[0], std::vector<float>{counter});
        enter_in_folder(files.path, {"ANN", "25-12-26", r.scores[0]});
        store.enter({{request_id("e", k), {"ANN", "25-12-26", r.scores[0]}}}, list, n);
        append_result(files.path, r);
        std::string line = result_line(r);
        line.resize(line.size() - 2);
        store.record({{request_id("r", k), line}});
        ++k;
    }
    store.export_folder(out.path);
    for (const char* name : {"TOP.DAT", "QDNUM.DAT", "RESULTS.CSV"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(out.read(name), files.read(name));
    }
    // A folder's files come back from an import as they went in, and only into a new store.
    db.sql(
        "DROP TABLE quarn_schema, quarn_counter, quarn_claims, quarn_list, quarn_entries, "
        "quarn_results, quarn_servers, quarn_old_lists, quarn_live");
    Store fresh(db.uri);
    fresh.import_folder(files.path);
    EXPECT_THROW(fresh.import_folder(files.path), StoreError);
    const TempFolder again;
    fresh.export_folder(again.path);
    for (const char* name : {"TOP.DAT", "QDNUM.DAT", "RESULTS.CSV"})
        EXPECT_EQ(again.read(name), files.read(name));
    // An export never overwrites a folder's files.
    EXPECT_THROW(fresh.export_folder(again.path), StoreError);
}

TEST(Store, ARoleWithOnlyItsOwnSchemaCanUseIt) {
    NEED_POSTGRES(db);
    // The rights the README gives: a login role, and a schema of its own in the database.
    const std::string role = db.name + "_role";
    ASSERT_EQ(db.sql("CREATE ROLE " + role + " LOGIN"), "");
    ASSERT_EQ(db.sql("CREATE SCHEMA " + role + " AUTHORIZATION " + role), "");
    {
        Store store(db.with_database(db.name, role));
        EXPECT_EQ(store.claim({{"x-1", 2}})[0], (std::vector<float>{1, 2}));
        HighScoreTable list;
        int n = 0;
        store.enter({{"x-2", {"ANN", "x", 5}}}, list, n);
        store.record({{"x-3", "a line"}});
        EXPECT_FALSE(store.empty());
        // The live drill's lock, row and news need no more.
        LiveStore live(db.with_database(db.name, role));
        EXPECT_TRUE(live.try_own());
        live.publish({"srv", "drill", 1, "p", "t", true});
        EXPECT_EQ(live.shown(), (LiveShown{"srv", "drill", 1, "p", "t", true}));
        live.notify({"news"});
    }
    // Its tables are in its own schema.
    PGconn* c = PQconnectdb(db.uri.c_str());
    PGresult* r =
        PQexec(c, ("SELECT count(*) FROM pg_tables WHERE schemaname = '" + role + "'").c_str());
    EXPECT_STREQ(PQgetvalue(r, 0, 0), "9");
    PQclear(r);
    PQfinish(c);
    db.sql("DROP SCHEMA " + role + " CASCADE");
    admin_sql(db.admin, "DROP OWNED BY " + role + "; DROP ROLE " + role);
}

TEST(Store, AStoreThatCannotBeReachedSaysWhereWithoutItsPassword) {
    EXPECT_TRUE(holds_password("postgresql://quarn:secret@db.example/quarn"));
    EXPECT_TRUE(holds_password("host=db user=quarn password=secret"));
    EXPECT_FALSE(holds_password("postgresql://quarn@db.example/quarn"));
    EXPECT_EQ(store_name("postgresql://quarn:secret@db.example:5433/quarn"),
              "quarn@db.example:5433/quarn");
    try {
        const Store s("host=/nonexistent-quarn-socket user=quarn dbname=quarn");
        FAIL();
    } catch (const StoreError& e) {
        const std::string line = e.what();
        EXPECT_EQ(line.rfind("cannot reach the store quarn@/nonexistent-quarn-socket/quarn: ", 0),
                  0u)
            << line;
    }
}

}  // namespace
}  // namespace quarn
