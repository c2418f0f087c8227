// Every rule of who may see and do what, as a table: requests built here, a classroom view
// of fixed answers, no socket and no process.
#include "serve/routes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <vector>

namespace quarn {
namespace {

namespace http = boost::beast::http;
using Then = Routed::Then;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Thirty-two characters, a length the teacher's rows rely on: they send it cut to 31 and stretched
// to 33.
constexpr std::string_view key = "0123456789abcdef0123456789abcdef";
// The origin that fits the Host which request_of puts on each request. Rows add ".evil.example" to
// it to show that a matching beginning is not enough.
const std::string own = "http://127.0.0.1:8040";

// One request and what route must make of it. The status and body count for a reply alone, so rows
// that end in play, act or live leave them at their defaults or at 0. The body a POST sends has no
// field here: it travels in headers under the name "body", and request_of moves it to its place.
struct Case {
    const char* why;
    http::verb method;
    std::string target;
    Headers headers;
    Then then;
    int status = 200;       // for a reply
    std::string body = "";  // for a reply; "" not looked at
    bool upgrade = false;
};

// Builds the HTTP/1.1 message in memory. The case's headers are set after the default ones, and
// set replaces a field of the same name, so a row can override a default. No Content-Length is
// worked out for the body; a row that needs one names it itself.
HttpRequest request_of(const Case& c) {
    HttpRequest m(c.method, c.target, 11);
    m.set(http::field::host, "127.0.0.1:8040");
    // The fields of a WebSocket handshake. Without them a GET of /play is answered with 426 and
    // the checks of origin and name are not reached.
    if (c.upgrade) {
        m.set(http::field::connection, "Upgrade");
        m.set(http::field::upgrade, "websocket");
        m.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        m.set(http::field::sec_websocket_version, "13");
    }
    for (const auto& [name, value] : c.headers) m.set(name, value);
    // The pair named "body" was set as a header by the loop above. Its text is copied from the
    // case into the message body and the header is erased, so that route does not see a field no
    // browser would send.
    if (c.method == http::verb::post) {
        const auto body = std::find_if(c.headers.begin(), c.headers.end(),
                                       [](const auto& h) { return h.first == "body"; });
        if (body != c.headers.end()) m.body() = body->second;
        m.erase("body");
    }
    return m;
}

// Stands in for the running server. A test changes the plain members, then calls view() for what
// route may ask. The view holds pointers to names and door and lambdas that capture this, so the
// classroom must outlive it. In route(..., Classroom{}.view()) the temporary lives to the end of
// the full expression, which is just long enough.
struct Classroom {
    std::map<std::string, std::string> files = {
        {"/", "<html>"}, {"/quarn.js", "js"}, {"/teacher", "<html>teacher"}};
    std::size_t players = 1, max_players = 2, other_players = 0;
    bool acting = false;
    std::string results = "time,joining name\r\n2026-12-23T14:05:09+01:00,'=Ann\r\n";
    bool results_fail = false;
    std::string live;  // the projector's "live" member, while a live drill is on
    HostNames names{{"127.0.0.1", "localhost", "quarn.school.example"}};
    // Declared above door, as now is, because members are initialised in the order of declaration
    // and door is built from both. Mutable, like door, so that the const view() can hand out a
    // door that still counts keys and keeps sessions.
    mutable std::ostringstream log;
    // A clock moved by hand. Tests add seconds or hours to it and take a new view, so waiting
    // times and the end of a session are checked without sleeping.
    TeacherDoor::Clock::time_point now = TeacherDoor::Clock::time_point{} + std::chrono::hours(1);
    mutable TeacherDoor door{std::string(key), log, now};
    // The values are given by position, so their order must follow the members of ClassroomView.
    // The first callback gives members without the braces around them, since route puts "players"
    // in front and closes the object: {"players":1,"shown":10,"places":[]}. The second gives the
    // array that takes the place of that number in the teacher's state.
    ClassroomView view() const {
        return {files,
                players,
                max_players,
                acting,
                [] { return std::string(R"("shown":10,"places":[])"); },
                [] { return std::string(R"([{"name":"A"}])"); },
                [this](std::string& why) -> std::optional<std::string> {
                    // The failure has two parts: no value, and the reason in why. Route turns the
                    // reason into the "error" member of a 500 reply.
                    if (results_fail) {
                        why = "cannot read RESULTS.CSV: Permission denied";
                        return std::nullopt;
                    }
                    return results;
                },
                [this] { return live; },
                [this] {
                    // Opens the object again to add a member: the closing brace is cut off, and
                    // ,"players":[]} is put on. So ,"live":{"drill":2} becomes
                    // ,"live":{"drill":2,"players":[]}}. Empty text must stay empty, or the
                    // addition would stand alone and break the JSON of a classroom with no live
                    // drill.
                    return live.empty() ? live
                                        : live.substr(0, live.size() - 1) + ",\"players\":[]}";
                },
                &names,
                &door,
                now,
                other_players};
    }
};

// Sends the cases one after another to the same classroom, then checks the rules that hold across
// rows, such as the headers a 405 or a teacher's path must carry. Those need no column in the
// table, so a new row gets them without asking.
void check(const std::vector<Case>& cases, const Classroom& classroom) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.why) + ": " + std::string(http::to_string(c.method)) + " " +
                     c.target);
        const HttpRequest m = request_of(c);
        const Routed r = route({m, "127.0.0.1"}, classroom.view());
        EXPECT_EQ(r.then, c.then);
        // The other outcomes hand the request on to a game or an action, so there is no reply to
        // look into.
        if (c.then != Then::reply) continue;
        EXPECT_EQ(static_cast<int>(r.reply.status), c.status);
        if (!c.body.empty()) {
            EXPECT_EQ(r.reply.body, c.body);
        }
        // Gives "" for a header that is absent, so a missing header fails the comparisons below in
        // the same way as a wrong one. Names are compared letter for letter.
        const auto header = [&](std::string_view name) {
            for (const auto& [n, v] : r.reply.headers)
                if (n == name) return v;
            return std::string();
        };
        // Needed apart from the check above, because "" in a case means that the body is not
        // looked at, while a 304 must have none.
        if (c.status == 304) {
            EXPECT_EQ(r.reply.body, "");
        }
        // Holds for the 304 replies too, not just for the full ones. The tag is written out in the
        // test, so it has to be the same in each run.
        if (c.target == "/quarn.js") {
            EXPECT_EQ(header("ETag"), "\"08c15507b564d18a\"");
        }
        if (c.status == 405) {
            EXPECT_NE(header("Allow"), "");
        }
        // With no '?', find gives npos and substr takes the whole target. The prefix test takes in
        // more than the page itself: "/teachers" and unknown paths below /teacher/ must carry the
        // same three headers, on refusals as well as on answers.
        const std::string path = c.target.substr(0, c.target.find('?'));
        if (path.rfind("/teacher", 0) == 0) {
            EXPECT_EQ(header("Referrer-Policy"), "no-referrer");
            EXPECT_EQ(header("Cache-Control"), "no-store");
            EXPECT_EQ(header("X-Frame-Options"), "DENY");
        }
    }
}

TEST(Routes, ThePagesFilesTheProjectorsListAndPlay) {
    const auto get = http::verb::get;
    // The rows show the order of the checks. A path is looked up before the method: POST to "/" is
    // 405, but POST to "/nothing" is 404. For /play the handshake comes first (426), then an
    // origin is required (403). "/vga.ttf" is a file the server knows, yet it is 404 here because
    // the classroom's files do not hold it. A tag matches anywhere in the If-None-Match list, with
    // or without the weak mark W/.
    check(
        {
            {"the page", get, "/", {}, Then::reply, 200, "<html>"},
            {"the page, with a query", get, "/?from=a-link", {}, Then::reply, 200, "<html>"},
            {"the page, its head", http::verb::head, "/", {}, Then::reply, 200},
            {"a script", get, "/quarn.js", {}, Then::reply, 200, "js"},
            {"a script the browser has",
             get,
             "/quarn.js",
             {{"If-None-Match", "\"08c15507b564d18a\""}},
             Then::reply,
             304},
            {"a script the browser has, among others, weak",
             get,
             "/quarn.js",
             {{"If-None-Match", "\"x\", W/\"08c15507b564d18a\""}},
             Then::reply,
             304},
            {"a script the browser has an old copy of",
             get,
             "/quarn.js",
             {{"If-None-Match", "\"08c15507b564d18b\""}},
             Then::reply,
             200,
             "js"},
            {"a file of the table not loaded", get, "/vga.ttf", {}, Then::reply, 404},
            {"no such file", get, "/favicon.ico", {}, Then::reply, 404, "Not found.\n"},
            {"a path out", get, "/../etc/passwd", {}, Then::reply, 404},
            {"the data", get, "/Quarn.Dat", {}, Then::reply, 404},
            {"the page by POST", http::verb::post, "/", {}, Then::reply, 405},
            {"a missing file by POST", http::verb::post, "/nothing", {}, Then::reply, 404},
            {"the projector's list",
             get,
             "/scores.json",
             {},
             Then::reply,
             200,
             R"({"players":1,"shown":10,"places":[]})"},
            {"the projector's list by PUT", http::verb::put, "/scores.json", {}, Then::reply, 405},
            {"play without a WebSocket", get, "/play", {}, Then::reply, 426},
            {"play", get, "/play", {{"Origin", own}}, Then::play, 0, "", true},
            {"play, through a TLS proxy",
             get,
             "/play",
             {{"Origin", "https://127.0.0.1:8040"}},
             Then::play,
             0,
             "",
             true},
            {"play, the origin in capitals",
             get,
             "/play",
             {{"Origin", "HTTP://127.0.0.1:8040"}},
             Then::play,
             0,
             "",
             true},
            {"play with no origin", get, "/play", {}, Then::reply, 403, "", true},
            {"play from another site",
             get,
             "/play",
             {{"Origin", "http://evil.example"}},
             Then::reply,
             403,
             "Only this server's own page can play.\n",
             true},
            {"play from a longer host",
             get,
             "/play",
             {{"Origin", own + ".evil.example"}},
             Then::reply,
             403,
             "",
             true},
            {"play from a null origin",
             get,
             "/play",
             {{"Origin", "null"}},
             Then::reply,
             403,
             "",
             true},
            {"play with a name not UTF-8",
             get,
             "/play?name=%FF",
             {{"Origin", own}},
             Then::reply,
             400,
             "The name is not UTF-8 text.\n",
             true},
            {"a WebSocket elsewhere", get, "/", {{"Origin", own}}, Then::reply, 200, "", true},
        },
        {});
    // The name joined with; a full classroom; a WebSocket's connection never kept.
    Classroom full;
    // Equal to max_players, the first number that is full. The default of 1 leaves one place.
    full.players = 2;
    const Case play{
        "", http::verb::get, "/play?name=Ann%20Lee", {{"Origin", own}}, Then::play, 0, "", true};
    // Kept in a variable because the same request is routed to several classrooms: what changes
    // from play to full is the classroom alone.
    const HttpRequest m = request_of(play);
    const Routed joins = route({m, ""}, Classroom{}.view());
    EXPECT_EQ(joins.name, "Ann Lee");
    EXPECT_TRUE(joins.close);
    EXPECT_EQ(route({m, ""}, full.view()).then, Then::full);
    const Case refused{"", http::verb::get, "/play", {}, Then::reply, 403, "", true};
    // The refusal closes the connection as well, since the client had asked to leave plain HTTP on
    // it.
    EXPECT_TRUE(route({request_of(refused), ""}, Classroom{}.view()).close);
    // Under a shared store the projector counts the other servers' players too, while the
    // places are this server's own.
    Classroom shared;
    shared.other_players = 40;
    // 1 player here and 40 elsewhere make 41 for the projector, far above the 2 places, and still
    // the player gets in: 1 is compared with 2, and the 40 are left out.
    EXPECT_EQ(route({m, ""}, shared.view()).then, Then::play);
    const Case scores{"", get, "/scores.json", {}, Then::reply, 200};
    EXPECT_EQ(route({request_of(scores), ""}, shared.view()).reply.body,
              R"({"players":41,"shown":10,"places":[]})");
}

TEST(Routes, EveryTeacherPathNeedsTheKeyAndEveryActionTheServersOwnOrigin) {
    const auto get = http::verb::get;
    const auto post = http::verb::post;
    const std::string k(key);
    std::string wrong = k;
    // Changes the first character from '0' to 'f' and keeps the length, so the refusal must come
    // from comparing the characters and not from the size.
    wrong[0] = 'f';
    const Headers teacher = {{"X-Quarn-Key", k}, {"Origin", own}};
    // Takes the headers by value, so the body is added to a copy and the shared teacher headers
    // stay as they are for the rows after it.
    const auto with = [&](Headers h, std::string body) {
        h.emplace_back("body", std::move(body));
        return h;
    };
    // The key is asked for before the path is looked up: "/teacher/no-such-path" is 403 without it
    // and 404 with it, so a stranger cannot learn which paths exist. The method and the form come
    // later still. In the results as JSON the cell '=Ann loses its leading apostrophe and reads
    // "=Ann", while the CSV is passed on as it stands.
    const std::vector<Case> cases = {
        {"no key", get, "/teacher/state", {}, Then::reply, 403, "Forbidden.\n"},
        {"no key", get, "/teacher/results.csv", {}, Then::reply, 403, "Forbidden.\n"},
        {"no key", get, "/teacher/results.json", {}, Then::reply, 403, "Forbidden.\n"},
        {"no key", post, "/teacher/new-list", {{"Origin", own}}, Then::reply, 403},
        {"no key", post, "/teacher/remove", {{"Origin", own}}, Then::reply, 403},
        {"no key", get, "/teacher/", {}, Then::reply, 403},
        {"no key", get, "/teacher/no-such-path", {}, Then::reply, 403},
        {"no key", get, "/teacher/../scores.json", {}, Then::reply, 403},
        {"no key", get, "/teachers", {}, Then::reply, 403},
        // The key is never taken from an address.
        {"the key in the address", get, "/teacher/state?key=" + k, {}, Then::reply, 403},
        {"an empty key", get, "/teacher/state", {{"X-Quarn-Key", ""}}, Then::reply, 403},
        {"a wrong key", get, "/teacher/state", {{"X-Quarn-Key", wrong}}, Then::reply, 403},
        {"a key cut short",
         get,
         "/teacher/state",
         {{"X-Quarn-Key", k.substr(0, 31)}},
         Then::reply,
         403},
        {"a key too long", get, "/teacher/state", {{"X-Quarn-Key", k + "0"}}, Then::reply, 403},
        {"a wrong key",
         post,
         "/teacher/new-list",
         {{"X-Quarn-Key", wrong}, {"Origin", own}},
         Then::reply,
         403},
        {"another origin",
         post,
         "/teacher/new-list",
         {{"X-Quarn-Key", k}, {"Origin", "http://evil.example"}},
         Then::reply,
         403},
        {"another origin",
         post,
         "/teacher/remove",
         {{"X-Quarn-Key", k}, {"Origin", own + ".evil.example"}},
         Then::reply,
         403},
        {"no origin", post, "/teacher/new-list", {{"X-Quarn-Key", k}}, Then::reply, 403},
        {"no origin", post, "/teacher/remove?key=" + k, {}, Then::reply, 403},
        {"an action by GET",
         get,
         "/teacher/new-list",
         {{"X-Quarn-Key", k}},
         Then::reply,
         405,
         "Only POST.\n"},
        {"a list by POST", post, "/teacher/state", teacher, Then::reply, 405,
         "Only GET and HEAD.\n"},
        // The page, which asks for the key, is anyone's.
        {"the page", get, "/teacher", {}, Then::reply, 200, "<html>teacher"},
        {"the page by POST", post, "/teacher", teacher, Then::reply, 405},
        {"the state",
         get,
         "/teacher/state",
         {{"X-Quarn-Key", k}},
         Then::reply,
         200,
         R"({"players":[{"name":"A"}],"shown":10,"places":[]})"},
        {"the state", get, "/teacher/state", {{"X-Quarn-Key", k}}, Then::reply, 200},
        {"the results",
         get,
         "/teacher/results.csv",
         {{"X-Quarn-Key", k}},
         Then::reply,
         200,
         "time,joining name\r\n2026-12-23T14:05:09+01:00,'=Ann\r\n"},
        {"the results as JSON",
         get,
         "/teacher/results.json",
         {{"X-Quarn-Key", k}},
         Then::reply,
         200,
         R"({"columns":["time","joining name"],"records":[["2026-12-23T14:05:09+01:00","=Ann"]]})"},
        {"no such path", get, "/teacher/no-such-path", {{"X-Quarn-Key", k}}, Then::reply, 404},
        {"a new list", post, "/teacher/new-list", teacher, Then::act},
        {"a new list through a TLS proxy",
         post,
         "/teacher/new-list",
         {{"X-Quarn-Key", k}, {"Origin", "https://127.0.0.1:8040"}},
         Then::act},
        {"a removal", post, "/teacher/remove", with(teacher, "place=2&score=800&name=CY"),
         Then::act},
        {"a removal without its form", post, "/teacher/remove", teacher, Then::reply, 400,
         R"({"error":"The form needs place, score and name."})"},
        {"a removal of no place", post, "/teacher/remove", with(teacher, "place=x&score=&name="),
         Then::reply, 400},
        {"a removal of a place too far", post, "/teacher/remove",
         with(teacher, "place=12345&score=1&name=A"), Then::reply, 400},
        {"a removal with a broken escape", post, "/teacher/remove",
         with(teacher, "place=1&score=1&name=%zz"), Then::reply, 400},
    };
    // The table shares one classroom and so one door, which meets four wrong keys here that are
    // not empty. Five of them slow a client in the sign-in test below, so more rows with wrong
    // keys may turn a later 200 into a 429.
    check(cases, {});
    // What the removal asks for, as the teacher saw it.
    const HttpRequest m = request_of(*std::find_if(cases.begin(), cases.end(), [](const Case& c) {
        return std::string(c.why) == "a removal";
    }));
    const Routed removal = route({m, ""}, Classroom{}.view());
    EXPECT_TRUE(removal.action.remove);
    // The place arrives as a number, while the score stays the text of the form.
    EXPECT_EQ(removal.action.place, 2);
    EXPECT_EQ(removal.action.score, "800");
    EXPECT_EQ(removal.action.name, "CY");
    // One action at a time; the results file unreadable.
    Classroom busy;
    busy.acting = true;
    busy.results_fail = true;
    // The 409 is for those who pass the key and the origin: the same action without them is still
    // 403, so a stranger is not told that a change is under way.
    check({{"an action while one is under way", post, "/teacher/new-list", teacher, Then::reply,
            409, R"({"error":"Another change to the list is under way; try again."})"},
           {"a refused action is still refused", post, "/teacher/new-list", {}, Then::reply, 403},
           {"the results unreadable", get, "/teacher/results.csv", teacher, Then::reply, 500,
            R"({"error":"cannot read RESULTS.CSV: Permission denied"})"},
           {"the results unreadable", get, "/teacher/results.json", teacher, Then::reply, 500}},
          busy);
}

TEST(Routes, TheLiveDrillsActionsAndViews) {
    const auto post = http::verb::post;
    const std::string k(key);
    const Headers teacher = {{"X-Quarn-Key", k}, {"Origin", own}};
    const auto with = [&](std::string body) {
        Headers h = teacher;
        h.emplace_back("body", std::move(body));
        return h;
    };
    // Origin, key and method are checked as for the other actions, and an unknown name is 404 even
    // with the key. A start needs no form at all, but a form whose drills is not a number is
    // refused and not replaced by the default.
    check(
        {{"no key", post, "/teacher/live/start", {{"Origin", own}}, Then::reply, 403},
         {"another origin",
          post,
          "/teacher/live/end",
          {{"X-Quarn-Key", k}, {"Origin", "http://evil.example"}},
          Then::reply,
          403},
         {"by GET", http::verb::get, "/teacher/live/skip", {{"X-Quarn-Key", k}}, Then::reply, 405},
         {"no such action", post, "/teacher/live/nap", teacher, Then::reply, 404},
         {"drills not a number", post, "/teacher/live/start", with("drills=ten"), Then::reply, 400},
         {"a start", post, "/teacher/live/start", teacher, Then::live},
         {"a pause", post, "/teacher/live/pause", teacher, Then::live},
         {"a skip", post, "/teacher/live/skip", teacher, Then::live},
         {"an end", post, "/teacher/live/end", teacher, Then::live}},
        {});
    // Decoded, the references read "John 3:16", an empty line and "Ps 23:1", with CR LF between
    // them as a browser sends a text box. The empty line is dropped and the line ends are cut off,
    // which leaves two entries.
    const Case start{"", post, "/teacher/live/start",
                     with("drills=3&references=John%203%3A16%0D%0A%0D%0APs%2023%3A1"), Then::live};
    const Routed r = route({request_of(start), ""}, Classroom{}.view());
    EXPECT_EQ(r.live.kind, LiveAction::Kind::start);
    EXPECT_EQ(r.live.drills, 3);
    EXPECT_EQ(r.live.references, (std::vector<std::string>{"John 3:16", "Ps 23:1"}));
    const Case bare{"", post, "/teacher/live/start", teacher, Then::live};
    // With no form the number of drills falls back to 10.
    EXPECT_EQ(route({request_of(bare), ""}, Classroom{}.view()).live.drills, 10);
    // While one is on, the projector and the teacher see it; the teacher sees more.
    Classroom on;
    // Starts with a comma because it is put behind the "places" member, inside the same object.
    // Without a live drill the text is empty and the JSON needs no other form.
    on.live = R"(,"live":{"drill":2})";
    check(
        {{"the projector",
          http::verb::get,
          "/scores.json",
          {},
          Then::reply,
          200,
          R"({"players":1,"shown":10,"places":[],"live":{"drill":2}})"},
         {"the teacher", http::verb::get, "/teacher/state", teacher, Then::reply, 200,
          R"({"players":[{"name":"A"}],"shown":10,"places":[],"live":{"drill":2,"players":[]}})"}},
        on);
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// The host is judged first: under another site's name even a missing file or a teacher with the
// right key gets 421. Comparing Origin with Host would not do, as both say evil.example in the
// rebinding rows and agree. The coding is judged before the method: a POST to "/" with "xchunked"
// is 400, where the plain one is 405.
TEST(Routes, OnlyTheServersOwnNamesAndOneWayOfTellingABodysLength) {
    const auto get = http::verb::get;
    const auto post = http::verb::post;
    const std::string k(key);
    const std::string evil = "http://evil.example:8040";
    const struct {
        const char* why;
        http::verb method;
        std::string target;
        std::string host;
        Headers headers;
        int status;  // 0: a game is started
        bool upgrade = false;
    } cases[] = {
        {"its address", get, "/", "127.0.0.1:8040", {}, 200},
        {"localhost", get, "/", "localhost:8040", {}, 200},
        {"a --host name", get, "/scores.json", "quarn.school.example", {}, 200},
        {"its address, playing",
         get,
         "/play",
         "localhost:8040",
         {{"Origin", "http://localhost:8040"}},
         0,
         true},
        // DNS rebinding: another site's name, its page's own origin.
        {"another site, playing", get, "/play", "evil.example:8040", {{"Origin", evil}}, 421, true},
        {"another site's page", get, "/", "evil.example:8040", {}, 421},
        {"another site, the list", get, "/scores.json", "evil.example:8040", {}, 421},
        {"another site, no such file", get, "/nothing", "evil.example:8040", {}, 421},
        {"another site, the teacher",
         get,
         "/teacher/state",
         "evil.example:8040",
         {{"X-Quarn-Key", k}},
         421},
        {"another site, an action",
         post,
         "/teacher/new-list",
         "evil.example:8040",
         {{"X-Quarn-Key", k}, {"Origin", evil}},
         421},
        {"a path in the host", get, "/play", "evil.example/x", {{"Origin", evil}}, 421, true},
        {"a user in the host", get, "/play", "a@evil.example", {{"Origin", evil}}, 421, true},
        {"no host", get, "/", "", {}, 421},
        {"its own host, another site's origin",
         get,
         "/play",
         "127.0.0.1:8040",
         {{"Origin", evil}},
         403,
         true},
        // A body's length told twice, or a coding the server does not speak.
        {"chunked and a length",
         post,
         "/teacher/new-list",
         "127.0.0.1:8040",
         {{"Transfer-Encoding", "chunked"}, {"Content-Length", "5"}},
         400},
        {"an unknown coding and a length",
         post,
         "/",
         "127.0.0.1:8040",
         {{"Transfer-Encoding", "xchunked"}, {"Content-Length", "5"}},
         400},
        {"an unknown coding", get, "/", "127.0.0.1:8040", {{"Transfer-Encoding", "gzip"}}, 400},
        {"a coding before chunked",
         get,
         "/",
         "127.0.0.1:8040",
         {{"Transfer-Encoding", "gzip, chunked"}},
         400},
        {"chunked alone", get, "/", "127.0.0.1:8040", {{"Transfer-Encoding", "chunked"}}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.why) + ": " + c.host + " " + c.target);
        // Borrows request_of by way of a Case. The outcome and status in it are not read there;
        // the loop compares with the row itself.
        Case shape{c.why, c.method, c.target, c.headers, Then::reply, c.status, "", c.upgrade};
        HttpRequest m = request_of(shape);
        // Comes after request_of, which has put the default host in. An empty column means no Host
        // field at all, and not a field with empty text.
        if (c.host.empty())
            m.erase(http::field::host);
        else
            m.set(http::field::host, c.host);
        // A new classroom for each row, so nothing that one request leaves in the door reaches the
        // next.
        const Routed r = route({m, "127.0.0.1"}, Classroom{}.view());
        if (c.status == 0) {
            EXPECT_EQ(r.then, Then::play);
            continue;
        }
        EXPECT_EQ(r.then, Then::reply);
        EXPECT_EQ(static_cast<int>(r.reply.status), c.status);
        // When a body's length is in doubt, nobody can tell where the next request on the
        // connection would begin, so it must not be kept. A request for a host that is not the
        // server's own ends its connection too.
        if (c.status == 421 || c.status == 400) {
            EXPECT_TRUE(r.close);
        }
    }
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// The teacher signs in with the key in a form, and has a session cookie from then on; wrong
// keys are slowed per client and logged without the key.
TEST(Routes, TheTeacherSignsInForACookieAndWrongKeysAreSlowedAndLogged) {
    const auto post = http::verb::post;
    const std::string k(key);
    // One classroom for the whole test, on purpose: the door carries its sessions, its count of
    // wrong keys and its waiting time from one step to the next. Moving a step changes what those
    // after it get.
    Classroom c;
    // What each request gave the log: its refusal, and the keys refused unread before it.
    std::vector<std::pair<std::string, std::uint64_t>> logged;
    // Routes one request and gives back its reply, while the refusal, if there is one, is noted in
    // logged on the side. The view is taken anew for each call, so a change to c.now counts from
    // the next request on. The client's address can be given, because wrong keys are counted for
    // each client apart.
    const auto ask = [&](http::verb method, const std::string& target, const Headers& headers,
                         const std::string& body = "", const std::string& client = "127.0.0.1") {
        Case shape{"", method, target, headers, Then::reply};
        HttpRequest m = request_of(shape);
        m.body() = body;
        Routed routed = route({m, client}, c.view());
        if (!routed.refusal.empty())
            logged.emplace_back(std::string(routed.refusal), routed.refused_before);
        return routed.reply;
    };
    const auto header = [](const Reply& r, std::string_view name) {
        for (const auto& [n, v] : r.headers)
            if (n == name) return v;
        return std::string();
    };
    const Headers from_own = {{"Origin", own}};

    // Signed in: a cookie only this server's /teacher paths see, only the page's own script
    // cannot read, no other site's page sends, gone when the browser closes or after 12 hours.
    const Reply in = ask(post, "/teacher/sign-in", from_own, "key=" + k);
    // Without this sign-in there is no cookie and no session for the steps below, so the test
    // stops here.
    ASSERT_EQ(static_cast<int>(in.status), 200);
    const std::string cookie = header(in, "Set-Cookie");
    EXPECT_EQ(cookie.rfind("quarn_teacher=", 0), 0U) << cookie;
    // 43200 seconds are 12 hours, the same time after which the server ends the session by its own
    // clock at the end of this test. The attributes are matched as one piece of text, so their
    // order counts.
    EXPECT_NE(cookie.find("; Path=/teacher; Max-Age=43200; HttpOnly; SameSite=Strict"),
              std::string::npos)
        << cookie;
    // This sign-in came from an http origin. A browser does not send a Secure cookie over plain
    // HTTP, so with it the teacher would be asked for the key again and again.
    EXPECT_EQ(cookie.find("Secure"), std::string::npos) << cookie;
    EXPECT_EQ(cookie.find(k), std::string::npos) << cookie;
    // Keeps the name and value up to the first ';', which is the part a browser sends back. It is
    // then put behind another cookie, so the server has to find it in a list.
    const std::string session = cookie.substr(0, cookie.find(';'));
    const Headers signed_in = {{"Cookie", "other=1; " + session}};
    EXPECT_EQ(static_cast<int>(ask(http::verb::get, "/teacher/state", signed_in).status), 200);
    EXPECT_EQ(
        static_cast<int>(
            ask(http::verb::get, "/teacher/state", {{"Cookie", "quarn_teacher=" + k}}).status),
        403);
    // Behind a proxy that speaks TLS, the cookie goes over TLS only.
    const Reply tls =
        ask(post, "/teacher/sign-in", {{"Origin", "https://127.0.0.1:8040"}}, "key=" + k);
    EXPECT_NE(header(tls, "Set-Cookie").find("; Secure"), std::string::npos);
    // Only from the server's own page, and only by POST.
    EXPECT_EQ(static_cast<int>(ask(post, "/teacher/sign-in", {}, "key=" + k).status), 403);
    EXPECT_EQ(
        static_cast<int>(
            ask(post, "/teacher/sign-in", {{"Origin", "http://evil.example"}}, "key=" + k).status),
        403);
    // The key is right, but it stands in the address of a GET, so the method alone decides.
    EXPECT_EQ(static_cast<int>(ask(http::verb::get, "/teacher/sign-in?key=" + k, {}).status), 405);
    // The door was given this stream and has written nothing to it. What is to be logged leaves
    // with the routed request, in refusal and refused_before.
    EXPECT_EQ(c.log.str(), "");
    // The key in a cookie is no key: refused as none.
    EXPECT_EQ(logged,
              (std::vector<std::pair<std::string, std::uint64_t>>{{"no teacher's key", 0}}));
    logged.clear();

    // Five wrong keys are looked at, each logged; the sixth is not looked at, and only the
    // first key of a slow-down is logged.
    for (int i = 0; i < 5; ++i) {
        const Reply wrong =
            ask(post, "/teacher/sign-in", from_own, "key=guess" + std::to_string(i));
        EXPECT_EQ(static_cast<int>(wrong.status), 403) << i;
        EXPECT_EQ(wrong.body, R"({"error":"That is not the teacher's key."})");
    }
    // The right key, and still 429: after five wrong ones the client's next key is not compared at
    // all, or a guesser would learn from the answer that it was right. The same key in the
    // X-Quarn-Key header is held up as well, so changing the way in does not help.
    const Reply slowed = ask(post, "/teacher/sign-in", from_own, "key=" + k);
    EXPECT_EQ(static_cast<int>(slowed.status), 429);
    EXPECT_EQ(header(slowed, "Retry-After"), "10");
    EXPECT_EQ(static_cast<int>(ask(http::verb::get, "/teacher/state", {{"X-Quarn-Key", k}}).status),
              429);
    using Logged = std::vector<std::pair<std::string, std::uint64_t>>;
    // Seven keys were sent but there are six entries: the second one refused unread is not listed
    // here. It is counted instead, and the number comes with the next key that is looked at.
    EXPECT_EQ(logged, (Logged{{"a wrong teacher's key", 0},
                              {"a wrong teacher's key", 0},
                              {"a wrong teacher's key", 0},
                              {"a wrong teacher's key", 0},
                              {"a wrong teacher's key", 0},
                              {"teacher's keys slowed", 0}}));
    EXPECT_EQ(c.log.str(), "");
    logged.clear();
    // A signed-in teacher, and another client, are not held up by the guesser.
    EXPECT_EQ(static_cast<int>(ask(http::verb::get, "/teacher/state", signed_in).status), 200);
    EXPECT_EQ(
        static_cast<int>(ask(post, "/teacher/sign-in", from_own, "key=" + k, "10.0.0.9").status),
        200);
    // Ten seconds on, one key is looked at again: a wrong one is logged with the two refused
    // unread before it.
    c.now += std::chrono::seconds(10);
    EXPECT_EQ(static_cast<int>(ask(post, "/teacher/sign-in", from_own, "key=guess").status), 403);
    // The 2 are the right key sent to sign-in and the one sent in the header, both refused with
    // 429 during the wait.
    EXPECT_EQ(logged, (Logged{{"a wrong teacher's key", 2}}));
    // The wrong key just looked at starts a new wait, so the clock has to move on another ten
    // seconds before the right one can be tried.
    c.now += std::chrono::seconds(10);
    EXPECT_EQ(static_cast<int>(ask(post, "/teacher/sign-in", from_own, "key=" + k).status), 200);

    // Signed out: the cookie cleared, and the session no longer opens anything.
    const Reply out = ask(post, "/teacher/sign-out", {{"Origin", own}, signed_in[0]});
    EXPECT_EQ(static_cast<int>(out.status), 200);
    // Max-Age=0 makes the browser drop the cookie. The path must be the same as at sign-in, since
    // a browser takes the same name under another path for a different cookie.
    EXPECT_NE(header(out, "Set-Cookie").find("quarn_teacher=; Path=/teacher; Max-Age=0"),
              std::string::npos);
    // The old cookie is sent once more, as a browser that ignored the clearing would. It gets 403,
    // so the session has ended on the server and not just in the browser.
    EXPECT_EQ(static_cast<int>(ask(http::verb::get, "/teacher/state", signed_in).status), 403);
    // A session ends after 12 hours.
    const Reply again = ask(post, "/teacher/sign-in", from_own, "key=" + k);
    const std::string later = header(again, "Set-Cookie");
    const Headers next = {{"Cookie", later.substr(0, later.find(';'))}};
    EXPECT_EQ(static_cast<int>(ask(http::verb::get, "/teacher/state", next).status), 200);
    // Exactly 12 hours and not a second more: the session is already over when its full time is
    // reached.
    c.now += std::chrono::hours(12);
    EXPECT_EQ(static_cast<int>(ask(http::verb::get, "/teacher/state", next).status), 403);
}

}  // namespace
}  // namespace quarn
