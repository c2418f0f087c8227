// The live drill's owner with the games, the clock's timer and the helpers stood in for: the
// calls it makes, the start every game is given, and the records it leaves in the folder.
#include "serve/live_host.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <ctime>
#include <map>

#include "../data/temp_folder.hpp"
#include "game/classroom.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

struct Host {
    TempFolder folder;
    boost::asio::io_context io;
    std::map<PlayerId, std::vector<LiveCall>> calls;
    std::vector<std::string> log;
    std::vector<PlayerId> unreachable;
    LiveHost host{
        io,
        folder.path,
        {[this](PlayerId id, const std::string& datagram) {
             if (std::find(unreachable.begin(), unreachable.end(), id) != unreachable.end())
                 return false;
             calls[id].push_back(*parse_call(datagram));
             return true;
         },
         [this](const std::string& line) { log.push_back(line); },
         // The helper's work done here, its text given back on the event loop.
         [this](std::function<std::string()> work,
                std::function<void(std::optional<std::string>)> done) {
             std::string text = work();
             boost::asio::post(io, [done, text] { done(text); });
         }}};

    Host() {
        for (const char* f : {"Quarn.Dat", "QDNUM.DAT"})
            std::filesystem::copy_file(std::filesystem::path(QUARN_SOURCE_DIR) / "data" / f,
                                       folder.path / f);
    }
    std::string start(int drills, const std::vector<LiveHost::Game>& games,
                      const std::vector<std::string>& references = {}) {
        std::string why = "(no answer)";
        host.start(drills, references, games, [&why](const std::string& w) { why = w; });
        io.poll();
        io.restart();
        return why;
    }
    const LiveCall& last(PlayerId id) { return calls[id].back(); }
    std::string first_word(PlayerId id) { return last(id).verse.first_word; }
};

std::vector<LiveHost::Game> at_title(int n) {
    std::vector<LiveHost::Game> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({static_cast<PlayerId>(i), "P" + std::to_string(i), "title"});
    return out;
}

TEST(LiveHost, EveryGameIsGivenTheSameStartAheadOfTimeAndThoseElsewhereAreLeftOut) {
    Host t;
    std::vector<LiveHost::Game> games = at_title(3);
    games.push_back({4, "Busy", "drill"});  // in a game of its own
    games.push_back({5, "Asking", "players"});
    const LiveTime before = live_now();
    ASSERT_EQ(t.start(3, games), "");
    const LiveTime after = live_now();
    std::vector<LiveTime> starts;
    for (const PlayerId id : {1, 2, 3, 5}) {
        ASSERT_EQ(t.calls[id].size(), 1U) << id;
        const LiveCall& c = t.last(id);
        EXPECT_EQ(c.kind, LiveCall::Kind::drill);
        EXPECT_EQ(c.drill, 1);
        EXPECT_EQ(c.drills, 3);
        starts.push_back(c.starts_at);
    }
    EXPECT_TRUE(t.calls[4].empty());
    // One moment for all, the lead ahead of the call.
    EXPECT_EQ(std::count(starts.begin(), starts.end(), starts[0]), 4);
    EXPECT_GE(starts[0], before + live_start_lead);
    EXPECT_LE(starts[0], after + live_start_lead);
    EXPECT_EQ(t.start(3, games), "A live drill is under way; end it first.");
}

TEST(LiveHost, RefusesWhatCannotStart) {
    Host t;
    EXPECT_EQ(t.start(0, at_title(1)), "The number of drills is 1 to 50.");
    EXPECT_EQ(t.start(3, {{1, "A", "drill"}}),
              "No player stands at the title, the instructions or the player count.");
    EXPECT_EQ(t.start(3, at_title(1), {"NOWHERE 99:99"}),
              "No verse NOWHERE 99:99 in the verse bank.");
    EXPECT_FALSE(t.host.running());
    EXPECT_EQ(t.host.pause(), "No live drill is under way.");
}

TEST(LiveHost, TheTeachersReferencesComeFirstAndTheGamesChoiceFillsTheRest) {
    Host t;
    ASSERT_EQ(t.start(2, at_title(1), {"  genesis 1:1 "}), "");
    EXPECT_EQ(t.last(1).verse.reference, "Genesis 1:1");
    // Each start claims a run counter value of its own, as a new game does.
    EXPECT_NE(t.folder.read("QDNUM.DAT").find('\n'), std::string::npos);
}

TEST(LiveHost, AnswersEndTheDrillAPageThatGoesIsLeftOutAndTheEndIsRecorded) {
    Host t;
    ASSERT_EQ(t.start(2, at_title(3)), "");
    const std::string word = t.first_word(1);
    t.host.answer(2, {1, LiveOutcome::right, 90});
    t.host.answer(1, {1, LiveOutcome::wrong, 0});
    EXPECT_NE(t.host.projector_json().find(R"("phase":"drill")"), std::string::npos);
    // Nothing of who answered what shows during the drill.
    EXPECT_EQ(t.host.projector_json().find("standings"), std::string::npos);
    EXPECT_NE(t.host.teacher_json().find(R"("name":"P2","state":"answered")"), std::string::npos);
    t.host.gone(3);
    // Every player left has answered: the results.
    EXPECT_EQ(t.last(1).kind, LiveCall::Kind::standings);
    EXPECT_EQ(t.last(1).place, 2);
    EXPECT_EQ(t.last(1).players, 3);
    ASSERT_EQ(t.last(1).leaders.size(), 1U);
    EXPECT_EQ(t.last(1).leaders[0].name, "P2");
    const std::string shown = t.host.projector_json();
    EXPECT_NE(shown.find(R"("order":[["P2",90]])"), std::string::npos) << shown;
    EXPECT_NE(shown.find(R"([1,"P2",90,true],[2,"P1",0,true],[2,"P3",0,false])"), std::string::npos)
        << shown;
    // The teacher goes on at once; P3 is back under its name as a new page.
    EXPECT_EQ(t.host.skip(), "");
    t.host.status({7, "P3", "title"});
    EXPECT_EQ(t.last(7).kind, LiveCall::Kind::wait);
    EXPECT_EQ(t.last(2).kind, LiveCall::Kind::drill);
    EXPECT_EQ(t.last(2).drill, 2);
    t.host.answer(1, {2, LiveOutcome::right, 101});
    t.host.end();
    EXPECT_EQ(t.last(1).kind, LiveCall::Kind::over);
    EXPECT_EQ(t.last(1).place, 1);
    EXPECT_EQ(t.last(7).kind, LiveCall::Kind::over);
    t.io.poll();
    // One record a player who played, in the standings' order, and the totals in the list.
    const std::string results = t.folder.read("RESULTS.CSV");
    EXPECT_NE(results.find(",P1,1,,,101,,1,,yes,yes,2\r\n"), std::string::npos) << results;
    EXPECT_NE(results.find(",P2,1,,,90,,1,,yes,yes,2\r\n"), std::string::npos) << results;
    EXPECT_NE(results.find(",P3,1,,,0,,0,,no,yes,2\r\n"), std::string::npos) << results;
    // Made as a game makes a missing list, under the name its appends use.
    const std::string list = t.folder.read("Top.Dat");
    // Under the name joined with, and the day's date in the list's form.
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%m-%d-%y", std::localtime(&now));
    EXPECT_NE(list.find("\"P1\",\"" + std::string(today) + "\",101"), std::string::npos) << list;
    EXPECT_NE(list.find("\"P2\","), std::string::npos) << list;
    EXPECT_EQ(list.find("\"P3\","), std::string::npos) << list;
    // Given back: the projector shows the list again.
    EXPECT_EQ(t.host.end(), "");
    EXPECT_EQ(t.host.projector_json(), "");
}

TEST(LiveHost, AGameThatCannotBeToldOrGoesItsOwnWayIsOut) {
    Host t;
    t.unreachable = {2};
    ASSERT_EQ(t.start(3, at_title(3)), "");
    t.host.status({3, "P3", "drill"});  // pressed 1 as the call came
    t.host.answer(1, {1, LiveOutcome::right, 50});
    // Only P1 was left in the drill: its answer ends it.
    EXPECT_EQ(t.last(1).kind, LiveCall::Kind::standings);
}

TEST(LiveHost, TheServersStopWritesTheResultsSoFar) {
    Host t;
    ASSERT_EQ(t.start(10, at_title(2)), "");
    t.host.answer(1, {1, LiveOutcome::right, 77});
    t.host.stop();
    t.io.poll();
    EXPECT_FALSE(t.host.running());
    const std::string results = t.folder.read("RESULTS.CSV");
    EXPECT_NE(results.find(",P1,1,,,77,,1,,yes,yes,10\r\n"), std::string::npos) << results;
    EXPECT_NE(results.find(",P2,1,,,0,,0,,no,yes,10\r\n"), std::string::npos) << results;
}

}  // namespace
}  // namespace quarn
