// One live drill for the servers of one class: started on one server's teacher's page, played
// on the pages of every server, counted and recorded once by its owner; and ended on the other
// servers' pages when its owner is killed. The real program over loopback, against the tests'
// own PostgreSQL.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "serve/class_folder.hpp"
#include "serve/web_client.hpp"
#include "store/store.hpp"
#include "test_postgres.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace web_client;
using namespace std::chrono_literals;

#define NEED_POSTGRES(db)                        \
    const TestDatabase db;                       \
    if (!db.ready()) {                           \
        if (!db.admin.empty()) FAIL() << db.why; \
        GTEST_SKIP() << db.why;                  \
    }

std::vector<std::string> serving(const ClassFolder& f, const std::string& store) {
    std::vector<std::string> args = {"--serve",       "127.0.0.1:0", "--folder",
                                     f.path.string(), "--store",     store};
    if (geteuid() == 0) args.insert(args.end(), {"--user", "nobody"});
    return args;
}

Reply teacher_get(const Server& s, const std::string& target) {
    return request(s.port, target, http::verb::get, {{"X-Quarn-Key", s.key}});
}

Reply live_action(const Server& s, const std::string& action, const std::string& body = "") {
    return request(s.port, "/teacher/live/" + action, http::verb::post,
                   {{"X-Quarn-Key", s.key}, {"Origin", s.origin()}}, body);
}

// The body of `target` once it holds `part` (or no longer does); what it last held after
// `limit` without.
std::string once(const Server& s, const std::string& target, const std::string& part,
                 bool holds = true, std::chrono::milliseconds limit = 5s) {
    std::string body;
    for (const auto until = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < until;) {
        body = target.rfind("/teacher", 0) == 0 ? teacher_get(s, target).body
                                                : request(s.port, target).body;
        if ((body.find(part) != std::string::npos) == holds) break;
        std::this_thread::sleep_for(20ms);
    }
    return body;
}

// A page on one of the servers, and what it shows.
struct Page {
    Player player;
    PageText screen;
    bool open(const Server& s, const std::string& name) {
        beast::error_code ec;
        return player.open(s.port, s.origin(), ec, "/play?name=" + name) &&
               until(21, 9, "PRESS ANY KEY TO CONTINUE");
    }
    bool until(int row, int col, const std::string& text, std::chrono::seconds wait = 15s) {
        while (!screen.shows(row, col, text)) {
            const std::string m = player.next(wait);
            if (m.empty()) return false;
            screen.apply(m);
        }
        return true;
    }
    std::string reference() {
        std::string r = screen.at(6, 12, 20);
        r.erase(r.find_last_not_of(' ') + 1);
        return r;
    }
    void type(const std::string& word) {
        for (const char ch : word) player.key(false, ch);
        player.key(false, 13);
    }
};

struct Class {
    ClassFolder folders[3];
    std::vector<std::unique_ptr<Server>> servers;
    explicit Class(const std::string& uri) {
        for (const ClassFolder& f : folders)
            servers.push_back(std::make_unique<Server>(QUARN_PROGRAM, serving(f, uri)));
    }
    Server& operator[](std::size_t i) { return *servers[i]; }
};

TEST(CrossLive, ADrillStartedOnOneServerPlaysOnEveryServersPagesAndCountsEveryPlayerOnce) {
    NEED_POSTGRES(db);
    Class c(db.uri);
    for (int i = 0; i < 3; ++i) ASSERT_GT(c[i].port, 0);
    const char* names[3] = {"amy", "ben", "cy"};
    Page pages[3];
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pages[i].open(c[i], names[i])) << names[i];
    for (int i = 0; i < 3; ++i) once(c[i], "/teacher/state", R"("screen":"title")");

    const Reply started = live_action(c[0], "start", "drills=2");
    ASSERT_EQ(started.status, 200) << started.body;
    // A second start, on another server, is refused while it runs.
    const Reply again = live_action(c[1], "start", "drills=2");
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body, R"({"error":"A live drill is under way; end it first."})");

    for (int drill = 1; drill <= 2; ++drill) {
        SCOPED_TRACE("drill " + std::to_string(drill));
        std::string reference;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(pages[i].until(2, 17, "DRILL # " + std::to_string(drill) + " "))
                << names[i];
            if (i == 0) reference = pages[0].reference();
            EXPECT_EQ(pages[i].reference(), reference) << names[i];
        }
        // Amy and Cy right, Ben wrong.
        const std::string word = c.folders[0].first_word(reference);
        pages[0].type(word);
        pages[1].type("WRONG");
        pages[2].type(word);
        ASSERT_TRUE(pages[0].until(16, 18, "CORRECT"));
        ASSERT_TRUE(pages[2].until(16, 18, "CORRECT"));
    }
    // Every server's projector and teacher's page stand with the owner's: all three players.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string projector = once(c[i], "/scores.json", R"("phase":"over")");
        for (const char* name : names)
            EXPECT_NE(projector.find("\"" + std::string(name) + "\""), std::string::npos)
                << projector;
        EXPECT_NE(projector.find(R"([3,"ben",0,true])"), std::string::npos) << projector;
        const std::string teacher = once(c[i], "/teacher/state", R"("phase":"over")");
        EXPECT_NE(teacher.find(R"({"name":"ben","state":"wrong","total":0})"), std::string::npos)
            << teacher;
    }
    for (Page& p : pages) EXPECT_TRUE(p.until(2, 11, " LIVE DRILL IS OVER "));
    // The results once each, written by the owner alone.
    Store store(db.uri);
    std::string results;
    for (int i = 0; i < 100; ++i) {
        results = store.results_csv();
        if (results.find(",cy,") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    for (const char* name : names) {
        const std::string field = "," + std::string(name) + ",1,";
        const std::size_t at = results.find(field);
        EXPECT_NE(at, std::string::npos) << results;
        EXPECT_EQ(results.find(field, at + 1), std::string::npos) << results;
    }
    // Given back on another server's page: every projector shows the list again, and a new
    // drill may start anywhere.
    EXPECT_EQ(live_action(c[2], "end").status, 200);
    for (int i = 0; i < 3; ++i) {
        const std::string projector = once(c[i], "/scores.json", R"("live")", false);
        EXPECT_EQ(projector.find(R"("live")"), std::string::npos) << i << projector;
    }
}

TEST(CrossLive, TheOwnerKilledMidDrillEndsTheDrillOnTheOtherServersPages) {
    NEED_POSTGRES(db);
    Class c(db.uri);
    for (int i = 0; i < 3; ++i) ASSERT_GT(c[i].port, 0);
    Page on_a, on_b;
    ASSERT_TRUE(on_a.open(c[0], "amy"));
    ASSERT_TRUE(on_b.open(c[1], "ben"));
    once(c[1], "/teacher/state", R"("screen":"title")");
    const Reply started = live_action(c[0], "start", "drills=3");
    ASSERT_EQ(started.status, 200) << started.body;
    ASSERT_TRUE(on_b.until(2, 17, "DRILL # 1 "));
    EXPECT_NE(once(c[2], "/scores.json", R"("phase":"drill")").find(R"("phase":"drill")"),
              std::string::npos);
    kill(c[0].pid, SIGKILL);
    // Seen within the link's watch (a second) and the owner's lock let go by PostgreSQL.
    EXPECT_TRUE(on_b.until(2, 11, " LIVE DRILL IS OVER ", 12s));
    for (int i = 1; i < 3; ++i) {
        const std::string projector = once(c[i], "/scores.json", R"("live")", false);
        EXPECT_EQ(projector.find(R"("live")"), std::string::npos) << i << projector;
    }
    // The lock went with the owner: a new drill starts on another server.
    on_b.player.key(false, 'x');
    once(c[1], "/teacher/state", R"("screen":"instructions")");
    const Reply anew = live_action(c[1], "start", "drills=1");
    EXPECT_EQ(anew.status, 200) << anew.body;
}

}  // namespace
}  // namespace quarn
