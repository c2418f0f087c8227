// The game's side of a live drill on the scripted platform: the server's calls come from a
// script too, each once the game has told what it waits for.
#include "drill/live_drill.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "console/scripted_platform.hpp"
#include "flow/steps.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

const Instant interval = TickTimer::ticks_to_time(18);

struct Live {
    // A call, given once the game has told this many answers and the clock has reached `at`.
    struct Scripted {
        std::size_t after_answers;
        Instant at;
        LiveCall call;
    };
    ScriptedPlatform p;
    Console c{p};
    Game g{c};
    std::deque<Scripted> script;
    std::vector<LiveAnswer> answers;
    std::vector<std::string> screens;
    Classroom room;

    Live() {
        room.report = [this](const PlayerStatus& s) { screens.emplace_back(s.screen); };
        room.next_call = [this]() -> const LiveCall* {
            if (script.empty() || answers.size() < script.front().after_answers ||
                p.now() < script.front().at)
                return nullptr;
            return &script.front().call;
        };
        room.take_call = [this] { script.pop_front(); };
        room.answer = [this](const LiveAnswer& a) { answers.push_back(a); };
        g.classroom = &room;
    }
    static LiveCall drill(int n, Instant at, std::string reference) {
        LiveCall c;
        c.kind = LiveCall::Kind::drill;
        c.drill = n;
        c.drills = 3;
        c.starts_at = at;
        c.verse = {std::move(reference), "AMEN"};
        return c;
    }
    static LiveCall ranks(LiveCall::Kind kind, int drill, int place, float total) {
        LiveCall c;
        c.kind = kind;
        c.drill = drill;
        c.place = place;
        c.players = 8;
        c.total = total;
        c.leaders = {{"RUTH", 300}, {"BOAZ", 250}, {"NAOMI", 101}};
        return c;
    }
    // The last screen presented before `t`.
    const Screen& before(Instant t) const {
        const PresentedScreen* last = nullptr;
        for (const PresentedScreen& s : p.presented)
            if (s.time < t) last = &s;
        EXPECT_TRUE(last);
        return last ? last->screen : p.presented.back().screen;
    }
    // Whether a screen presented from `from` (until `to`) showed `text` at (row, col).
    bool showed(Instant from, int row, int col, std::string_view text, Instant to = 1000s) const {
        return std::any_of(p.presented.begin(), p.presented.end(), [&](const PresentedScreen& s) {
            return s.time >= from && s.time < to &&
                   row_text(s.screen, row, col, col + static_cast<int>(text.size()) - 1) == text;
        });
    }
    // The first screen presented at or after `t`.
    const PresentedScreen& at(Instant t) const {
        const auto s = std::find_if(p.presented.begin(), p.presented.end(),
                                    [t](const PresentedScreen& x) { return x.time >= t; });
        EXPECT_NE(s, p.presented.end());
        return s == p.presented.end() ? p.presented.back() : *s;
    }
};

TEST(LiveDrillGame, ThreeDrillsAtTheServersMomentsRightWrongAndTimedOut) {
    Live t;
    t.script = {
        {0, 0s, Live::drill(1, 2s, "JOHN 3:16")},
        {1, 0s, Live::ranks(LiveCall::Kind::standings, 1, 3, 101)},
        {1, 0s, Live::drill(2, 20s, "GENESIS 1:1")},
        {2, 0s, Live::ranks(LiveCall::Kind::standings, 2, 3, 101)},
        {2, 0s, Live::drill(3, 40s, "PSALM 23:1")},
        {3, 0s, Live::ranks(LiveCall::Kind::over, 3, 4, 101)},
    };
    // Keys before each start are not counted: an A before drill 1, an A before drill 2.
    t.p.after(1s).type("a");
    t.p.after(1s + interval / 2).type("amen\r");  // right before the first tick: 101
    t.p.after(15s).type("a");
    t.p.after(4s + 3 * interval + interval / 2).type("amex\r");  // wrong
    t.p.after(200s).type("k");                                   // leaves the end screen

    ASSERT_EQ(title_screen(t.g), Step::live_drill);
    ASSERT_EQ(play_live_drill(t.g), Step::load_and_instruct);

    // Each drill shows at the moment the server gave, with nothing typed before it.
    for (const auto& [start, reference] :
         {std::pair{2s, "JOHN 3:16"}, {20s, "GENESIS 1:1"}, {40s, "PSALM 23:1"}}) {
        const PresentedScreen& shown = t.at(start);
        SCOPED_TRACE(reference);
        EXPECT_EQ(shown.time, Instant(start));
        EXPECT_EQ(row_text(shown.screen, 6, 12,
                           11 + static_cast<int>(std::string_view(reference).size())),
                  reference);
        EXPECT_EQ(row_text(shown.screen, 12, 12, 31), std::string(20, ' '));
    }
    ASSERT_EQ(t.answers.size(), 3U);
    EXPECT_EQ(t.answers[0].outcome, LiveOutcome::right);
    EXPECT_EQ(t.answers[0].points, 101);
    EXPECT_EQ(t.answers[1].outcome, LiveOutcome::wrong);
    EXPECT_EQ(t.answers[1].points, 0);
    EXPECT_EQ(t.answers[2].outcome, LiveOutcome::time_up);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.answers[static_cast<std::size_t>(i)].drill, i + 1);

    // The result and the standings under it, before the next drill.
    const Screen& after_one = t.before(20s);
    EXPECT_EQ(row_text(after_one, 16, 18, 24), "CORRECT");
    EXPECT_EQ(row_text(after_one, 7, 35, 39), " 101 ");
    EXPECT_EQ(row_text(after_one, 21, 9, 26), "YOUR PLACE  3 OF 8");
    EXPECT_EQ(row_text(after_one, 22, 9, 23), "YOUR POINTS 101");
    EXPECT_EQ(row_text(after_one, 23, 9, 28), "LEADER      RUTH 300");
    // The time-up drill ran its whole countdown from its start.
    EXPECT_TRUE(t.showed(40s + 101 * interval, 16, 17, "TIME IS UP"));
    // The end: the player's place and total, the first three.
    const Screen& end = t.p.presented.back().screen;
    EXPECT_EQ(row_text(end, 2, 11, 30), " LIVE DRILL IS OVER ");
    EXPECT_EQ(row_text(end, 6, 8, 35), "YOUR SCORE IS  101  POINTS !");
    EXPECT_EQ(row_text(end, 8, 8, 27), "YOUR PLACE IS 4 OF 8");
    EXPECT_EQ(row_text(end, 13, 9, 12), "RUTH");
    EXPECT_EQ(row_text(end, 15, 9, 13), "NAOMI");
    EXPECT_EQ(t.screens.front(), "live drill");
}

TEST(LiveDrillGame, TheTeachersStopEndsTheAnswerWithoutOne) {
    Live t;
    t.script = {
        {0, 0s, Live::drill(1, 1s, "JOHN 3:16")},
        {0, 5s, LiveCall{LiveCall::Kind::stop, 1, 0, {}, {}, 0, 0, 0, {}}},
        {0, 0s, Live::ranks(LiveCall::Kind::over, 1, 1, 0)},
    };
    t.p.after(2s).type("am");  // typing when the teacher ends the drill
    t.p.after(20s).type("k");
    ASSERT_EQ(title_screen(t.g), Step::live_drill);
    ASSERT_EQ(play_live_drill(t.g), Step::load_and_instruct);
    EXPECT_TRUE(t.answers.empty());
    EXPECT_TRUE(t.showed(5s, 16, 17, "TIME IS UP"));
    EXPECT_FALSE(t.showed(0s, 16, 17, "TIME IS UP", 5s));
}

TEST(LiveDrillGame, ACallForADrillAlreadyBegunIsDroppedAtTheTitle) {
    Live t;
    t.script = {{0, 6s, Live::drill(4, 5s, "JOHN 3:16")}};
    t.p.after(11s).type("x");
    EXPECT_EQ(title_screen(t.g), Step::load_and_instruct);
    EXPECT_TRUE(t.script.empty());
}

}  // namespace
}  // namespace quarn
