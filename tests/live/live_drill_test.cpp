// The live drill's course and standings, with time as an input.
#include "live/live_drill.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;

// Sets up one verse per drill and gives out ids from 1 in the order of the names, so an id is one
// more than the index in players: in class_of({"Ann", "Ben"}) Ben has id 2 and is players[1].
LiveDrill class_of(std::initializer_list<const char*> names, int drills = 3) {
    LiveDrill live;
    for (int i = 1; i <= drills; ++i) live.verses.push_back({"REF " + std::to_string(i), "AMEN"});
    PlayerId id = 1;
    for (const char* name : names) join_live(live, id++, name);
    return live;
}

LiveAnswer right(int drill, float points) {
    return {drill, LiveOutcome::right, points};
}
// Scoring has to ignore the 57: Cy answers with it in the first test and stays at 0.
LiveAnswer wrong(int drill) {
    return {drill, LiveOutcome::wrong, 57};  // the points a wrong answer would have had
}

// A standing cut down to what the tests compare. The equality lets whole lists be matched at once,
// order included, and the stream operator makes a mismatch readable in the test output.
struct Row {
    int place;
    std::string name;
    float total;
    bool present;
    friend bool operator==(const Row&, const Row&) = default;
    friend std::ostream& operator<<(std::ostream& o, const Row& r) {
        return o << r.place << " " << r.name << " " << r.total << (r.present ? "" : " gone");
    }
};
std::vector<Row> rows(const LiveDrill& live) {
    std::vector<Row> out;
    for (const Standing& s : standings(live)) out.push_back({s.place, s.name, s.total, s.present});
    return out;
}

TEST(LiveDrill, RightAnswersScoreTheirPointsWrongAndTimedOutScoreNothing) {
    LiveDrill live = class_of({"Ann", "Ben", "Cy", "Dee"});
    ASSERT_TRUE(begin_drill(live, 10s));
    EXPECT_EQ(live_countdown(live, 10s), 100);
    // The countdown loses one for each full interval: three intervals and a millisecond after the
    // start give 100 - 3 = 97.
    EXPECT_EQ(live_countdown(live, 10s + live_interval * 3 + 1ms), 97);
    // Ben's answer is recorded first although its time, 14s, is later than Ann's 12.5s. The {2, 1}
    // expected below therefore follows the order of the calls, not the times passed in.
    EXPECT_TRUE(record_answer(live, 2, right(1, 90), 14s));
    EXPECT_TRUE(record_answer(live, 1, right(1, 95), 12s + 500ms));
    EXPECT_TRUE(record_answer(live, 3, wrong(1), 13s));
    EXPECT_EQ(answered_count(live), 3);
    // Dee has not answered: the drill goes on until its limit.
    EXPECT_FALSE(drill_done(live, 20s));
    // Reaching the limit exactly is enough to be done; end_drill then gives the silent Dee a
    // time_up answer.
    EXPECT_TRUE(drill_done(live, 10s + live_drill_limit));
    end_drill(live, 10s + live_drill_limit);
    EXPECT_EQ(live.phase, LivePhase::results);
    EXPECT_EQ(
        rows(live),
        (std::vector<Row>{
            {1, "Ann", 95, true}, {2, "Ben", 90, true}, {3, "Cy", 0, true}, {3, "Dee", 0, true}}));
    ASSERT_TRUE(live.players[3].answer);
    EXPECT_EQ(live.players[3].answer->outcome, LiveOutcome::time_up);
    // The right answers in the order they came, not in the order of their points.
    std::vector<PlayerId> order;
    for (const Answered& a : right_in_order(live)) order.push_back(a.id);
    EXPECT_EQ(order, (std::vector<PlayerId>{2, 1}));
    // During the results, and for another drill, nothing more counts.
    EXPECT_FALSE(record_answer(live, 4, right(1, 10), 80s));
    EXPECT_EQ(rows(live)[3].total, 0);
}

TEST(LiveDrill, AnAnswerCountsOnceForItsOwnDrillAndPointsAreBounded) {
    LiveDrill live = class_of({"Ann", "Ben"});
    begin_drill(live, 0s);
    EXPECT_FALSE(record_answer(live, 1, right(2, 50), 1s));  // another drill's
    EXPECT_FALSE(record_answer(live, 9, right(1, 50), 1s));  // no such player
    // The refusal for the wrong drill has not used up Ann's one answer. Points are held between 0
    // and 101: 5000 counts as 101, and Ben's -3 below as 0, though it is still his answer.
    EXPECT_TRUE(record_answer(live, 1, right(1, 5000), 1s));
    EXPECT_FALSE(record_answer(live, 1, right(1, 50), 2s));  // a second answer
    EXPECT_EQ(live.players[0].total, 101);
    EXPECT_TRUE(record_answer(live, 2, right(1, -3), 2s));
    EXPECT_EQ(live.players[1].total, 0);
    EXPECT_TRUE(drill_done(live, 2s));  // everyone has answered
}

// Eve answers before Ben and Dee before Ann, yet the earlier joiner is listed first. A shared
// place uses up the one after it: two at 1, two at 3, then 5.
TEST(LiveDrill, EqualTotalsSharePlacesInJoiningOrder) {
    LiveDrill live = class_of({"Ann", "Ben", "Cy", "Dee", "Eve"});
    begin_drill(live, 0s);
    record_answer(live, 5, right(1, 80), 1s);
    record_answer(live, 2, right(1, 80), 2s);
    record_answer(live, 4, right(1, 60), 3s);
    record_answer(live, 1, right(1, 60), 4s);
    record_answer(live, 3, right(1, 10), 5s);
    end_drill(live, 5s);
    EXPECT_EQ(rows(live), (std::vector<Row>{{1, "Ben", 80, true},
                                            {1, "Eve", 80, true},
                                            {3, "Ann", 60, true},
                                            {3, "Dee", 60, true},
                                            {5, "Cy", 10, true}}));
}

TEST(LiveDrill, APlayerWhoLeavesDropsOutKeepsTheTotalAndRejoinsAtTheNextDrill) {
    LiveDrill live = class_of({"Ann", "Ben", "Cy"});
    begin_drill(live, 0s);
    record_answer(live, 1, right(1, 90), 1s);
    record_answer(live, 2, right(1, 70), 2s);
    record_answer(live, 3, right(1, 80), 3s);
    end_drill(live, 3s);

    begin_drill(live, 10s);
    // Ann goes from 90 to 140 and Ben from 70 to 120, while Cy stays at the 80 of the first drill.
    record_answer(live, 1, right(2, 50), 11s);
    record_answer(live, 2, right(2, 50), 12s);
    // Cy's page closes: the drill no longer waits for Cy.
    EXPECT_FALSE(drill_done(live, 12s));
    leave_live(live, 3);
    EXPECT_TRUE(drill_done(live, 12s));
    end_drill(live, 12s);
    EXPECT_EQ(rows(live), (std::vector<Row>{
                              {1, "Ann", 140, true}, {2, "Ben", 120, true}, {3, "Cy", 80, false}}));
    // A new page under the same name takes Cy's place from the next drill on; another name
    // joins as a new player.
    join_live(live, 7, "Cy");
    join_live(live, 8, "Dan");
    EXPECT_FALSE(record_answer(live, 7, right(2, 50), 13s));
    // Four, not five: id 7 takes over Cy's old entry, so the 80 carries on and becomes 180 with
    // the next answer.
    ASSERT_EQ(live.players.size(), 4U);
    begin_drill(live, 20s);
    EXPECT_TRUE(record_answer(live, 7, right(3, 100), 21s));
    EXPECT_FALSE(drill_done(live, 21s));  // Ann, Ben and Dan are still in it
    end_drill(live, 20s + live_drill_limit);
    EXPECT_EQ(live.phase, LivePhase::results);  // the last drill's, as every other's
    EXPECT_TRUE(last_drill(live));
    // class_of gave three verses and all are used, so no further drill begins; the phase stays at
    // results until end_live is called.
    EXPECT_FALSE(begin_drill(live, 30s));
    end_live(live, 30s);
    EXPECT_EQ(live.phase, LivePhase::over);
    EXPECT_EQ(rows(live), (std::vector<Row>{{1, "Cy", 180, true},
                                            {2, "Ann", 140, true},
                                            {3, "Ben", 120, true},
                                            {4, "Dan", 0, true}}));
}

TEST(LiveDrill, EndingMidDrillKeepsTheAnswersGivenAndEndsForGood) {
    LiveDrill live = class_of({"Ann", "Ben"}, 10);
    begin_drill(live, 0s);
    record_answer(live, 2, right(1, 99), 1s);
    // No end_drill comes first: end_live closes the running drill itself, keeping Ben's 99 and
    // leaving Ann at 0. Nine verses remain, yet begin_drill refuses from here on.
    end_live(live, 2s);
    EXPECT_EQ(live.phase, LivePhase::over);
    EXPECT_EQ(live.drill, 1);
    EXPECT_EQ(rows(live), (std::vector<Row>{{1, "Ben", 99, true}, {2, "Ann", 0, true}}));
    EXPECT_FALSE(begin_drill(live, 3s));
}

TEST(LiveDrill, ResultsOneRecordPerPlayerWhoPlayedInStandingsOrder) {
    LiveDrill live = class_of({"Ann", "Ben"}, 2);
    begin_drill(live, 0s);
    record_answer(live, 1, wrong(1), 1s);
    record_answer(live, 2, right(1, 40), 2s);
    end_drill(live, 2s);
    join_live(live, 3, "Late");  // gone before the next drill: played none
    leave_live(live, 3);
    begin_drill(live, 10s);
    record_answer(live, 1, right(2, 77), 11s);
    record_answer(live, 2, wrong(2), 12s);
    end_drill(live, 12s);
    // The last argument holds the ids of those who entered the list, here Ann alone, and decides
    // entered_list. Records go by total, 77 before 40, and Late has none for want of a drill.
    const std::vector<GameResult> results = live_results(live, 1000, {1});
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0].joining_name, "Ann");
    EXPECT_EQ(results[0].scores[0], 77);
    EXPECT_EQ(results[0].right[0], 1);
    EXPECT_TRUE(results[0].entered_list);
    EXPECT_EQ(results[0].live_drills, 2);
    EXPECT_EQ(results[1].joining_name, "Ben");
    EXPECT_EQ(results[1].scores[0], 40);
    EXPECT_FALSE(results[1].entered_list);
    // The first 25 characters are left uncompared; the rest is matched through the line end, with
    // Ben's 40 points, one right answer and two drills.
    EXPECT_EQ(result_line(results[1]).substr(25), ",Ben,1,,,40,,1,,no,yes,2\r\n");
}

}  // namespace
}  // namespace quarn
