// The live drill across servers with the link to the store stood in for: what a following
// server tells the owner of its games and hands its games of the owner's calls, what it shows,
// how it ends the drill when the owner goes; and the owner's side, which takes the other
// servers' players into the drill and sends them its calls.
#include "serve/live_relay.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <filesystem>
#include <map>

#include "../data/temp_folder.hpp"
#include "live/live_calls.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

struct Relay {
    TempFolder folder;
    boost::asio::io_context io;
    std::vector<LinkMessage> linked;
    std::map<PlayerId, std::vector<std::string>> sent;
    std::vector<PlayerId> unreachable;
    std::vector<LiveHost::Game> games;
    std::vector<std::string> log;
    LiveHost host{io,
                  folder.path,
                  {[this](PlayerId id, const std::string& d) { return to_game(id, d); },
                   [this](const std::string& line) { log.push_back(line); },
                   [this](std::function<std::string()> work,
                          std::function<void(std::optional<std::string>)> done) {
                       std::string text = work();
                       boost::asio::post(io, [done, text] { done(text); });
                   }}};
    LiveRelay relay{
        io,
        host,
        "srv-here",
        {[this](const LinkMessage& m) {
             linked.push_back(m);
             return true;
         },
         [this](PlayerId id, const std::string& d) { return to_game(id, d); },
         [this] { return games; }, [this](const std::string& line) { log.push_back(line); }}};

    Relay() {
        for (const char* f : {"Quarn.Dat", "QDNUM.DAT"})
            std::filesystem::copy_file(std::filesystem::path(QUARN_SOURCE_DIR) / "data" / f,
                                       folder.path / f);
        host.share(relay);
    }
    bool to_game(PlayerId id, const std::string& d) {
        if (std::find(unreachable.begin(), unreachable.end(), id) != unreachable.end())
            return false;
        sent[id].push_back(d);
        return true;
    }
    void news_from(const std::string& from, const std::vector<LiveNews>& news,
                   const std::string& to = "srv-here") {
        std::uint64_t sequence = 0;
        for (const std::string& p : news_payloads(from, to, news, sequence))
            relay.heard({"news", p});
        io.poll();
        io.restart();
    }
    // The news this server sent, to whom, and the other messages to its link, taken.
    std::vector<std::pair<std::string, LiveNews>> told() {
        io.poll();
        io.restart();
        std::vector<std::pair<std::string, LiveNews>> out;
        for (const LinkMessage& m : linked)
            if (m.word == "notify") {
                const NewsPayload p = *parse_news_payload(m.body);
                for (const LiveNews& n : p.news)
                    if (n.kind != LiveNews::Kind::beat) out.push_back({p.to, n});
            }
        linked.erase(std::remove_if(linked.begin(), linked.end(),
                                    [](const LinkMessage& m) { return m.word == "notify"; }),
                     linked.end());
        return out;
    }
    std::vector<std::string> words() {
        std::vector<std::string> out;
        for (const LinkMessage& m : linked)
            out.push_back(m.word + " " + m.body.substr(0, m.body.find('\n')));
        linked.clear();
        return out;
    }
};

using News = std::pair<std::string, LiveNews>;

TEST(LiveRelay, AFollowerTellsTheOwnerOfItsPlayersOnceAndOfNothingElse) {
    Relay r;
    r.games = {{1, "amy", "title"}, {2, "ben", "drill"}, {3, "cy", "players"}};
    r.news_from("srv-own", {{LiveNews::Kind::announce, 0, ""}}, std::string(every_server));
    EXPECT_TRUE(r.relay.following());
    EXPECT_EQ(r.told(), (std::vector<News>{{"srv-own", {LiveNews::Kind::join, 1, "amy"}},
                                           {"srv-own", {LiveNews::Kind::join, 3, "cy"}}}));
    EXPECT_EQ(r.words(), (std::vector<std::string>{"watch srv-own"}));
    r.host.status({1, "amy", "instructions"});  // still ready: told already
    r.host.status({1, "amy", "live drill"});    // in the drill
    r.host.status({2, "ben", "instructions"});  // ready now
    r.host.status({3, "cy", "drill"});          // a game of its own: out
    r.host.answer(1, {1, LiveOutcome::right, 87});
    r.host.answer(3, {1, LiveOutcome::right, 87});  // out already
    r.host.gone(2);
    EXPECT_EQ(r.told(),
              (std::vector<News>{{"srv-own", {LiveNews::Kind::join, 2, "ben"}},
                                 {"srv-own", {LiveNews::Kind::gone, 3, ""}},
                                 {"srv-own", {LiveNews::Kind::answer, 1, "answer\n1\nright\n87"}},
                                 {"srv-own", {LiveNews::Kind::gone, 2, ""}}}));
    // Its teacher's actions go to the owner; a start of its own is refused.
    EXPECT_EQ(r.host.pause(), "");
    EXPECT_EQ(r.host.end(), "");
    EXPECT_EQ(r.told(), (std::vector<News>{{"srv-own", {LiveNews::Kind::act, 0, "pause"}},
                                           {"srv-own", {LiveNews::Kind::act, 0, "end"}}}));
    std::string why;
    r.host.start(3, {}, r.games, [&why](const std::string& w) { why = w; });
    EXPECT_EQ(why, "A live drill is under way; end it first.");
    // News from another server than the owner, or for another, is not taken.
    r.news_from("srv-other", {{LiveNews::Kind::end, 0, ""}});
    EXPECT_TRUE(r.relay.following());
    // This server stopping: its games in the drill leave it at once.
    r.relay.stop();
    EXPECT_EQ(r.told(), (std::vector<News>{{"srv-own", {LiveNews::Kind::gone, 1, ""}}}));
}

TEST(LiveRelay, TheOwnersCallsReachTheGamesAtTheSameMomentAndAGameNotThereIsGone) {
    Relay r;
    r.games = {{1, "amy", "title"}, {2, "ben", "title"}};
    r.news_from("srv-own", {{LiveNews::Kind::announce, 0, ""}});
    r.told();
    const LiveTime start = live_now() + 1s;
    const LiveCall drill{LiveCall::Kind::drill, 1, 3, {"PS 23:1", "THE"}, start, 0, 0, 0, {}};
    const std::string on_wall = *call_moved(call_datagram(drill), wall_offset());
    r.unreachable = {2};
    r.news_from("srv-own",
                {{LiveNews::Kind::call, 1, on_wall}, {LiveNews::Kind::call, 2, on_wall}});
    ASSERT_EQ(r.sent[1].size(), 1U);
    const LiveCall got = *parse_call(r.sent[1][0]);
    EXPECT_EQ(got.verse, drill.verse);
    EXPECT_LT(std::chrono::abs(got.starts_at - start), 1ms);
    EXPECT_EQ(r.told(), (std::vector<News>{{"srv-own", {LiveNews::Kind::gone, 2, ""}}}));
}

TEST(LiveRelay, TheOwnerGoneEndsTheDrillForThePagesInItWithTheirLastStandings) {
    Relay r;
    r.games = {{1, "amy", "title"}, {2, "ben", "title"}};
    r.news_from("srv-own", {{LiveNews::Kind::announce, 0, ""}});
    const LiveCall drill{LiveCall::Kind::drill, 2, 3, {"PS 23:1", "THE"}, live_now(), 0, 0, 0, {}};
    const LiveCall standings{LiveCall::Kind::standings, 1, 0, {}, {}, 2, 5, 87, {{"CY", 99}}};
    r.news_from("srv-own",
                {{LiveNews::Kind::call, 1, call_datagram(standings)},
                 {LiveNews::Kind::call, 1, *call_moved(call_datagram(drill), wall_offset())}});
    r.relay.heard(
        {"shown", shown_text({"srv-own", "drill", wall_of(live_now(), wall_offset()).count(),
                              ",\"live\":{\"countdown\":100}", "", true})});
    EXPECT_NE(r.host.projector_json(), "");
    r.told();
    r.sent.clear();
    r.relay.heard({"gone", "srv-own"});
    EXPECT_FALSE(r.relay.following());
    ASSERT_EQ(r.sent[1].size(), 2U);
    EXPECT_EQ(parse_call(r.sent[1][0])->kind, LiveCall::Kind::stop);
    EXPECT_EQ(parse_call(r.sent[1][0])->drill, 2);
    const LiveCall over = *parse_call(r.sent[1][1]);
    EXPECT_EQ(over.kind, LiveCall::Kind::over);
    EXPECT_EQ(over.place, 2);
    EXPECT_EQ(over.players, 5);
    EXPECT_EQ(over.total, 87);
    // Ben was never called: his page is not in the drill and is left alone.
    EXPECT_TRUE(r.sent[2].empty());
    EXPECT_EQ(r.host.projector_json(), "");
    EXPECT_EQ(r.words(), (std::vector<std::string>{"watch srv-own", "watch "}));
}

TEST(LiveRelay, AFollowerShowsTheOwnersPagesWithItsOwnCountdown) {
    Relay r;
    // A server that hears of a drill under way follows it (started after it, say).
    const LiveTime started = live_now() - live_interval * 3 - 10ms;
    r.relay.heard({"shown", shown_text({"srv-own", "drill", wall_of(started, wall_offset()).count(),
                                        ",\"live\":{\"drill\":1,\"countdown\":100,\"x\":2}",
                                        ",\"live\":{\"countdown\":100,\"players\":[]}", true})});
    EXPECT_TRUE(r.relay.following());
    EXPECT_EQ(r.host.projector_json(), ",\"live\":{\"drill\":1,\"countdown\":97,\"x\":2}");
    EXPECT_EQ(r.host.teacher_json(), ",\"live\":{\"countdown\":97,\"players\":[]}");
    // Its row gone: the drill is over here too.
    r.relay.heard({"shown", ""});
    EXPECT_FALSE(r.relay.following());
    EXPECT_EQ(r.host.projector_json(), "");
    // A stale row (its owner no longer there) is not followed.
    r.relay.heard({"shown", shown_text({"srv-own", "drill", 0, "x", "y", false})});
    EXPECT_FALSE(r.relay.following());
}

TEST(LiveRelay, TheOwnerTakesTheLockGathersTheOthersPlayersAndCallsThemThroughTheirServer) {
    Relay r;
    std::string why = "(no answer)";
    r.host.start(2, {}, {{1, "amy", "title"}}, [&why](const std::string& w) { why = w; });
    EXPECT_EQ(r.words(), (std::vector<std::string>{"own "}));
    r.relay.heard({"owned", "1"});
    EXPECT_EQ(r.told(), (std::vector<News>{{"*", {LiveNews::Kind::announce, 0, ""}}}));
    // Joins while it gathers; a second server's player with the same local id is another.
    r.news_from("srv-b", {{LiveNews::Kind::join, 1, "bea"}});
    r.news_from("srv-c", {{LiveNews::Kind::join, 1, "col"}});
    const LiveTime before = live_now();
    r.io.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(live_gather_time) + 300ms);
    r.io.restart();
    EXPECT_EQ(why, "");
    ASSERT_TRUE(r.host.running());
    EXPECT_EQ(r.host.state()->players.size(), 3U);
    ASSERT_EQ(r.sent[1].size(), 1U);
    const LiveCall here = *parse_call(r.sent[1][0]);
    std::map<std::string, LiveCall> there;
    for (const auto& [to, n] : r.told())
        if (n.kind == LiveNews::Kind::call) {
            EXPECT_EQ(n.player, 1U);
            there[to] = *parse_call(n.text);
        }
    ASSERT_EQ(there.size(), 2U);
    for (const auto& [to, c] : there) {
        EXPECT_EQ(c.verse, here.verse) << to;
        EXPECT_LT(std::chrono::abs(local_of(c.starts_at, wall_offset()) - here.starts_at), 1ms);
    }
    // Another server's lead is long enough for the news' round trip.
    EXPECT_GE(here.starts_at - before, live_shared_lead);
    // Their answers count in the owner's standings; the others' teachers act on it.
    r.news_from("srv-b",
                {{LiveNews::Kind::answer, 1, answer_datagram({1, LiveOutcome::right, 90})}});
    EXPECT_EQ(r.host.state()->players[1].total, 90);
    r.news_from("srv-c", {{LiveNews::Kind::act, 0, "end"}});
    EXPECT_FALSE(r.host.running());
    // Its pages are published, and once given back the lock goes and the others are told.
    bool published = false;
    for (const std::string& w : r.words()) published = published || w == "publish srv-here";
    EXPECT_TRUE(published);
    EXPECT_EQ(r.host.end(), "");
    r.io.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(live_publish_period) * 2);
    r.io.restart();
    const std::vector<News> end = r.told();
    EXPECT_NE(std::find(end.begin(), end.end(), News{"*", {LiveNews::Kind::end, 0, ""}}),
              end.end());
    bool freed = false;
    for (const std::string& w : r.words()) freed = freed || w == "free ";
    EXPECT_TRUE(freed);
}

TEST(LiveRelay, AFollowerBeatsAndTheOwnerTakesASilentServersPlayersOut) {
    Relay follower;
    follower.news_from("srv-own", {{LiveNews::Kind::announce, 0, ""}});
    int beats = 0;
    for (const LinkMessage& m : follower.linked)
        if (m.word == "notify") {
            const NewsPayload p = *parse_news_payload(m.body);
            for (const LiveNews& n : p.news) beats += n.kind == LiveNews::Kind::beat ? 1 : 0;
        }
    EXPECT_EQ(beats, 1);

    Relay r;
    r.host.start(2, {}, {{1, "amy", "title"}}, [](const std::string&) {});
    r.relay.heard({"owned", "1"});
    r.news_from("srv-b", {{LiveNews::Kind::join, 1, "bea"}});
    r.news_from("srv-c", {{LiveNews::Kind::join, 1, "col"}});
    // srv-b beats; srv-c is killed and says nothing more.
    for (auto until = live_now() + live_follower_fresh + 1s; live_now() < until;) {
        r.news_from("srv-b", {{LiveNews::Kind::beat, 0, ""}});
        r.io.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(live_follower_beat));
        r.io.restart();
    }
    ASSERT_TRUE(r.host.running());
    const std::vector<LivePlayer>& players = r.host.state()->players;
    ASSERT_EQ(players.size(), 3U);
    EXPECT_TRUE(players[0].present);
    EXPECT_TRUE(players[1].present) << players[1].name;
    EXPECT_EQ(players[2].name, "col");
    EXPECT_FALSE(players[2].present);
    // Back with the same page: a new id, its place and total taken back by its name.
    r.news_from("srv-c", {{LiveNews::Kind::join, 1, "col"}});
    ASSERT_EQ(players.size(), 3U);
    EXPECT_TRUE(players[2].present);
}

TEST(LiveRelay, AStartIsRefusedWhenAnotherServerHoldsTheLock) {
    Relay r;
    std::string why = "(no answer)";
    r.host.start(2, {}, {{1, "amy", "title"}}, [&why](const std::string& w) { why = w; });
    r.relay.heard({"owned", "0"});
    EXPECT_EQ(why, "A live drill is under way; end it first.");
    EXPECT_FALSE(r.host.running());
    EXPECT_TRUE(r.told().empty());
}

TEST(LiveRelay, TheOwnersPagesGoThroughTheLinkWholeAndWhatIsNotThemIsRefused) {
    const LiveShown s{"srv-a", "results", -5, "{\n\"p\":1}", std::string("t\0\n", 3), true};
    EXPECT_EQ(shown_of(shown_text(s)), s);
    for (const std::string& bad : std::vector<std::string>{
             "", "srv-a\ndrill\n1\n1\n", "srv a\ndrill\n1\n1\n0\n", "srv-a\nfly\n1\n1\n0\n",
             "srv-a\ndrill\nx\n1\n0\n", "srv-a\ndrill\n1\n2\n0\n", "srv-a\ndrill\n1\n1\n9\nabc"})
        EXPECT_FALSE(shown_of(bad)) << bad;
    EXPECT_EQ(parse_link_datagram(link_datagram({"news", "a\nb"})).value().body, "a\nb");
    EXPECT_FALSE(parse_link_datagram("no word"));
}

TEST(LiveRelay, TheCountdownIsSetInTheViewAlone) {
    const std::pair<std::string, std::string> cases[] = {
        {",\"live\":{\"countdown\":100,\"answered\":3}",
         ",\"live\":{\"countdown\":42,\"answered\":3}"},
        {",\"live\":{\"countdown\":-1}", ",\"live\":{\"countdown\":42}"},
        {",\"live\":{\"phase\":\"over\"}", ",\"live\":{\"phase\":\"over\"}"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(with_countdown(in, 42), out) << in;
}

}  // namespace
}  // namespace quarn
