/*
 * Checks two conversions into JSON text: a player's status datagram into the members of an object,
 * without its braces, and the results file's CSV into a whole object of columns and records.
 * Status goes out through status_datagram and back through status_members, then hand-written
 * datagrams probe what is refused. Both tests compare the full text, so the order of members and
 * the lack of spaces are part of what is pinned.
 */
#include "serve/json.hpp"

#include <gtest/gtest.h>

#include "serve/status_datagram.hpp"

namespace quarn {
namespace {

TEST(StatusDatagram, ReadBackAsTheTeachersMembersOrRefused) {
    const PlayerStatus sent{status_screens::drill, 2, 3, {12.5f, 7}};
    EXPECT_EQ(status_members(status_datagram(sent)),
              R"("screen":"drill","players":2,"drill":3,"scores":[12.5,7])");
    // Five lines make a datagram: screen, players, drill and two scores, with no newline after the
    // last. The player count decides how many scores are written, so 1 player with 99.5 and 0
    // gives [99.5]. An infinite score becomes 0, since JSON has no infinity. One bad field refuses
    // the whole datagram.
    const struct {
        const char* datagram;
        std::optional<std::string> members;
    } cases[] = {
        {"title\n0\n0\n0\n0", R"("screen":"title","players":0,"drill":0,"scores":[])"},
        {"final score\n1\n10\n99.5\n0",
         R"("screen":"final score","players":1,"drill":10,"scores":[99.5])"},
        {"drill\n1\n1\ninf\n0", R"("screen":"drill","players":1,"drill":1,"scores":[0])"},
        {"nowhere\n1\n1\n0\n0", std::nullopt},
        {"title\n3\n0\n0\n0", std::nullopt},
        {"title\n-1\n0\n0\n0", std::nullopt},
        {"title\n1\n100\n0\n0", std::nullopt},
        {"title\n1\n1\n0", std::nullopt},
        {"title\n1\n1\n0\n0\n", std::nullopt},
        {"title\n1\n1\n0\n0x", std::nullopt},
        {"title\n 1\n1\n0\n0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(status_members(c.datagram), c.members) << c.datagram;
}

TEST(ResultsJson, TheRecordsCellByCell) {
    // Passed beside the file's text, so that the columns are known even when the file is empty.
    const std::string header = "time,joining name,score 1";
    const struct {
        const char* why;
        std::string csv;
        std::string json;
    } cases[] = {
        {"no file yet", "", R"({"columns":["time","joining name","score 1"],"records":[]})"},
        {"the header alone", header + "\r\n",
         R"({"columns":["time","joining name","score 1"],"records":[]})"},
        {"quoted cells, a formula's guard, and a cell left empty",
         header + "\r\nt1,\"Lee, \"\"Ann\"\"\",812\r\nt2,'=SUM(A1),\r\n",
         R"({"columns":["time","joining name","score 1"],"records":[["t1","Lee, \"Ann\"","812"],)"
         R"j(["t2","=SUM(A1)",""]]})j"},
        {"a line break inside quotes", header + "\r\nt,\"a\r\nb\",1\r\n",
         R"({"columns":["time","joining name","score 1"],"records":[["t","a\u000d\u000ab","1"]]})"},
        {"bytes that are not UTF-8", header + "\r\nt,\xff,1\r\n",
         "{\"columns\":[\"time\",\"joining name\",\"score "
         "1\"],\"records\":[[\"t\",\"\xef\xbf\xbd\","
         "\"1\"]]}"},
    };
    for (const auto& c : cases) EXPECT_EQ(results_json(c.csv, header), c.json) << c.why;
}

}  // namespace
}  // namespace quarn
