// One class on three servers behind nginx, as several_servers.sh sets them up (each server a
// host of its own where it can, PostgreSQL in one more) and describes them in the environment:
// pages through the proxy play whole games, each on one server; the proxy passes the public
// name, which the servers answer for alone; and, given a store, the three play as one class
// through the faults a class meets.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "serve/class_pages.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace class_pages;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, by);)
        if (!part.empty()) out.push_back(part);
    return out;
}

Front front_at(const std::string& address_port, const std::string& host) {
    const std::size_t colon = address_port.rfind(':');
    return {address_port.substr(0, colon), std::atoi(address_port.c_str() + colon + 1), host};
}

std::string read_all(const std::string& file) {
    std::ifstream in(file);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The set-up the script made.
struct Class {
    Front front;                 // nginx
    std::vector<Front> servers;  // each server reached directly
    std::vector<std::string> logs;
    std::string key, control, store, program, bank_file;
    bool host_option = false;
    int max_players = 0;
    std::map<std::string, std::string> bank;

    static const Class& get() {
        static const Class c = [] {
            Class c;
            const std::string host = env("QUARN_E2E_HOST");
            c.front = front_at(env("QUARN_E2E_FRONT"), host);
            for (const std::string& s : split(env("QUARN_E2E_SERVERS"), ','))
                c.servers.push_back(front_at(s, host));
            c.logs = split(env("QUARN_E2E_LOGS"), ',');
            c.key = trimmed(split(read_all(env("QUARN_E2E_KEY_FILE")) + "\n", '\n').at(0));
            c.control = env("QUARN_E2E_CONTROL");
            c.store = env("QUARN_E2E_STORE");
            c.program = env("QUARN_E2E_PROGRAM");
            c.host_option = env("QUARN_E2E_HOST_OPTION") == "1";
            c.max_players = std::atoi(env("QUARN_E2E_MAX_PLAYERS").c_str());
            c.bank = load_bank(env("QUARN_E2E_BANK"));
            return c;
        }();
        return c;
    }
    // The number of the server whose log says the game of `name` started; -1 when none, -2
    // when more than one.
    int server_of(const std::string& name) const;
    // Runs the control script with `action` ("restart-db", "kill-server N"); its status.
    int act(const std::string& action) const {
        return std::system((control + " " + action).c_str());
    }
    // The games playing now in the class, as server i's projector's list counts them.
    int playing_on(std::size_t i) const {
        const std::string body = fetch(servers[i], "/scores.json").body;
        const std::size_t at = body.find("\"players\":");
        return at == std::string::npos ? -1 : std::atoi(body.c_str() + at + 10);
    }
    // Waits until no server plays a game (a closed page's game ends within 2 s, and is gone
    // from the other servers' counts at their next beats).
    void wait_idle() const {
        const auto until = Clock::now() + 10s;
        for (std::size_t i = 0; i < servers.size(); ++i)
            while (playing_on(i) > 0 && Clock::now() < until) std::this_thread::sleep_for(50ms);
    }
};

// The lines of a server's log that say `what` of the game joined as `name` (a name without a
// blank or a quote, which the log writes bare).
int lines_with(const std::string& log, const std::string& what, const std::string& name) {
    std::istringstream in(read_all(log));
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(what) != std::string::npos &&
            (line + " ").find(" name=" + name + " ") != std::string::npos)
            ++n;
    return n;
}

int Class::server_of(const std::string& name) const {
    int found = -1;
    for (std::size_t i = 0; i < logs.size(); ++i)
        if (lines_with(logs[i], "game started", name) > 0)
            found = found == -1 ? static_cast<int>(i) : -2;
    return found;
}

// A name of this run, so that a log or a list holds nothing of an earlier test's.
std::string pupil(const std::string& test, int i) {
    static const std::string run = std::to_string(getpid() % 10000);
    return test + run + "-" + std::to_string(i);
}

// Pages played at once through the proxy, each a whole game; their results.
struct Outcome {
    std::vector<Played> played;
    std::vector<std::string> failures;  // where each failed page stopped
};
// When something happens to the class: once every page is at the title, or as the last keys
// of every game go (all ending at once: their writes under way).
enum class When { at_the_title, with_the_last_keys };
Outcome play_class(const std::vector<std::string>& names, std::chrono::milliseconds pace,
                   When when = When::at_the_title, const std::function<void()>& act = {}) {
    const Class& c = Class::get();
    Outcome out;
    out.played.resize(names.size());
    std::mutex lock;
    const auto everyone = static_cast<std::ptrdiff_t>(names.size() + 1);
    std::barrier started(everyone), ending(everyone);
    std::vector<std::thread> pages;
    for (std::size_t i = 0; i < names.size(); ++i)
        pages.emplace_back([&, i] {
            Page page;
            int passed = 0;  // the barriers this page has passed; it drops out of the rest
            bool ok = page.join(c.front, names[i]) && page.at_title();
            if (ok) {
                started.arrive_and_wait();
                ++passed;
                ok = page.play(c.bank, "L" + names[i].substr(names[i].size() - 2), pace,
                               out.played[i]);
            }
            if (ok) {
                ending.arrive_and_wait();
                ++passed;
                ok = page.finish(out.played[i]);
            }
            if (passed < 1) started.arrive_and_drop();
            if (passed < 2) ending.arrive_and_drop();
            if (!ok) {
                std::lock_guard<std::mutex> g(lock);
                out.failures.push_back(names[i] + ": " + page.stage);
            }
        });
    started.arrive_and_wait();
    if (act && when == When::at_the_title) act();
    ending.arrive_and_wait();
    if (act && when == When::with_the_last_keys) act();
    for (std::thread& t : pages) t.join();
    return out;
}

// A session in with the key, as the teacher's page holds it (the header form of the key).
std::vector<std::pair<std::string, std::string>> teacher() {
    return {{"X-Quarn-Key", Class::get().key}};
}

TEST(ThroughTheProxy, EveryPagePlaysItsWholeGameOnOneServer) {
    const Class& c = Class::get();
    std::vector<std::string> names;
    for (int i = 0; i < 3 * c.max_players; ++i) names.push_back(pupil("Whole", 10 + i));
    const Outcome out = play_class(names, 0ms);
    EXPECT_TRUE(out.failures.empty()) << out.failures.front();
    c.wait_idle();  // every game's end logged
    // Each game started and ended on one server, and least_conn gave each server its share.
    std::vector<int> games(c.servers.size());
    for (const std::string& name : names) {
        const int at = c.server_of(name);
        ASSERT_GE(at, 0) << name << (at == -2 ? " started on two servers" : " started nowhere");
        EXPECT_EQ(lines_with(c.logs[at], "game started", name), 1) << name;
        EXPECT_EQ(lines_with(c.logs[at], "game ended", name), 1) << name;
        ++games[at];
    }
    for (std::size_t i = 0; i < games.size(); ++i)
        EXPECT_EQ(games[i], c.max_players) << "server " << i + 1;
}

TEST(ThroughTheProxy, AFullClassIsToldSoAndAFreedPlaceServesTheNext) {
    const Class& c = Class::get();
    std::vector<std::unique_ptr<Page>> held;
    for (int i = 0; i < 3 * c.max_players; ++i) {
        held.push_back(std::make_unique<Page>());
        ASSERT_TRUE(held.back()->join(c.front, pupil("Held", 10 + i)));
        ASSERT_TRUE(held.back()->at_title()) << held.back()->stage;
    }
    Page more;
    ASSERT_TRUE(more.join(c.front, pupil("More", 10)));
    EXPECT_FALSE(more.at_title());
    EXPECT_TRUE(more.full) << "one past every server's places: " << more.stage;
    // A page that goes frees its place: the next page plays.
    held.front()->p.drop();
    const auto until = Clock::now() + 5s;
    bool played = false;
    while (!played && Clock::now() < until) {
        Page next;
        played = next.join(c.front, pupil("Next", 10)) && next.at_title();
        if (!played) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(played);
    held.clear();
    c.wait_idle();
}

TEST(ThroughTheProxy, TheServersAnswerForThePublicNameOnly) {
    const Class& c = Class::get();
    EXPECT_EQ(fetch(c.front, "/").status, 200);
    EXPECT_EQ(fetch(c.front, "/scores.json").status, 200);
    // Another site's page, through the proxy, starts no game.
    Page stranger;
    EXPECT_FALSE(stranger.join(c.front, pupil("Stranger", 10), "http://evil.example"));
    if (!c.host_option) GTEST_SKIP() << "the program has no --host: Host is not checked";
    // A name the servers were not given, passed on by the proxy as it passes every name.
    EXPECT_EQ(fetch(c.front, "/", {}, "evil.example").status, 421);
    EXPECT_EQ(fetch(c.front, "/scores.json", {}, "evil.example").status, 421);
    for (const Front& server : c.servers) {
        EXPECT_EQ(fetch(server, "/scores.json").status, 200) << server.address;
        EXPECT_EQ(fetch(server, "/scores.json", {}, "evil.example").status, 421);
    }
}

// The quarn_teacher cookie a sign-in's reply sets ("quarn_teacher=TOKEN"), or "".
std::string session_of(const Reply& reply) {
    const std::string set(reply.headers[http::field::set_cookie]);
    return set.substr(0, set.find(';'));
}

TEST(ThroughTheProxy, TheTeacherSignsInOnceAndStaysOnItsServer) {
    const Class& c = Class::get();
    const Reply in = fetch(c.front, "/teacher/sign-in", {{"Origin", c.front.origin()}}, "",
                           http::verb::post, "key=" + c.key);
    if (in.status == 404) GTEST_SKIP() << "the program has no sign-in";
    ASSERT_EQ(in.status, 200) << in.body;
    const std::string session = session_of(in);
    ASSERT_FALSE(session.empty());
    // The session is one server's: the proxy's hash keeps the teacher there, request after
    // request, where the pupils' balancing would send two in three elsewhere.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(fetch(c.front, "/teacher/state", {{"Cookie", session}}).status, 200) << i;
    int knowing = 0;
    for (const Front& server : c.servers)
        knowing += fetch(server, "/teacher/state", {{"Cookie", session}}).status == 200;
    EXPECT_EQ(knowing, 1);
}

// Last of the proxy's: the wrong keys leave the servers slowing nginx's address.
TEST(ThroughTheProxy, TheProxyRefusesASignInFloodFromOneAddress) {
    const Class& c = Class::get();
    std::vector<int> statuses;
    for (int i = 0; i < 10; ++i)
        statuses.push_back(fetch(c.front, "/teacher/sign-in", {{"Origin", c.front.origin()}}, "",
                                 http::verb::post, "key=wrong" + std::to_string(i))
                               .status);
    // nginx's limit_req: a burst of 5 past the rate (the sign-in above took one), then 503
    // before any server hears it, nor has to slow the key down itself (429).
    EXPECT_GE(std::count(statuses.begin(), statuses.end(), 503), 4)
        << ::testing::PrintToString(statuses);
    EXPECT_EQ(statuses.back(), 503);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 0)
        << ::testing::PrintToString(statuses);
}

// The store's: the three servers as one class. The script runs these only with --store.
class OneClass : public ::testing::Test {
  protected:
    void SetUp() override {
        if (Class::get().store.empty()) GTEST_SKIP() << "no store: each server has its folder";
    }
    // The store's files as --export writes them.
    static std::string exported(const std::string& file) {
        const Class& c = Class::get();
        char name[] = "/tmp/quarn-export-XXXXXX";
        const fs::path dir = mkdtemp(name);
        const std::string command =
            c.program + " --store '" + c.store + "' --export " + dir.string() + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const std::string text = read_all((dir / file).string());
        fs::remove_all(dir);
        return text;
    }
    // RESULTS.CSV's records (after the header) that hold `name` as their joining name.
    static int results_for(const std::string& csv, const std::string& name, double score) {
        std::istringstream in(csv);
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> cells(1);  // empty cells kept: the columns count
            for (const char ch : line)
                if (ch == ',')
                    cells.emplace_back();
                else
                    cells.back() += ch;
            if (cells.size() >= 6 && cells[1] == name && std::atof(cells[5].c_str()) == score) ++n;
        }
        return n;
    }
    static long long last_counter(const std::string& qdnum) {
        long long last = 0;
        std::istringstream in(qdnum);
        for (std::string line; std::getline(in, line);)
            if (line.find_first_of("0123456789") != std::string::npos)
                last = std::atoll(line.c_str());
        return last;
    }
    // Each played game once in RESULTS.CSV, the counter grown by one per game started.
    static void expect_results(const std::vector<std::string>& names, const Outcome& out,
                               const std::set<std::string>& lost = {}) {
        const std::string csv = exported("RESULTS.CSV");
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!lost.count(names[i]))
                EXPECT_EQ(results_for(csv, names[i], out.played[i].score), 1) << names[i] << " in\n"
                                                                              << csv;
            else
                EXPECT_EQ(results_for(csv, names[i], out.played[i].score), 0) << names[i];
    }
};

// First: the store's list is empty then, so that the game's score makes it.
TEST_F(OneClass, AHighScoreThroughOneServerIsOnTheProjectorOfAnother) {
    const Class& c = Class::get();
    const std::string name = pupil("Best", 10);
    Page page;
    Played played;
    ASSERT_TRUE(page.join(c.front, name));
    ASSERT_TRUE(page.play(c.bank, "TOP" + name.substr(name.size() - 2), 0ms, played)) << page.stage;
    ASSERT_TRUE(played.listed);
    const int at = c.server_of(name);
    ASSERT_GE(at, 0);
    const Front& other = c.servers[(static_cast<std::size_t>(at) + 1) % c.servers.size()];
    const std::string listed = "TOP" + name.substr(name.size() - 2);
    const auto sent = Clock::now();
    ASSERT_TRUE(page.finish(played));
    bool shown = false;
    // The goal is 2 s; a test on a shared machine only bounds it generously and says the time
    // (bench/serve measures the projector's lag).
    while (!shown && Clock::now() - sent < 10s) {
        const std::vector<std::string> names = listed_names(fetch(other, "/scores.json").body);
        shown = std::find(names.begin(), names.end(), listed) != names.end();
        if (!shown) std::this_thread::sleep_for(20ms);
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    EXPECT_TRUE(shown) << "not on the other server's projector after " << took << " ms";
    RecordProperty("projector_ms", static_cast<int>(took));
    std::printf("the other server's projector showed the entry %lld ms after the last key\n",
                static_cast<long long>(took));
}

TEST_F(OneClass, EveryGameDrawsItsOwnVersesAndCountsOnce) {
    const Class& c = Class::get();
    const long long before = last_counter(exported("QDNUM.DAT"));
    std::vector<std::string> names;
    for (int i = 0; i < 3 * c.max_players; ++i) names.push_back(pupil("Seq", 10 + i));
    const Outcome out = play_class(names, 0ms);
    ASSERT_TRUE(out.failures.empty()) << out.failures.front();
    std::set<std::vector<std::string>> sequences;
    std::set<int> servers;
    for (std::size_t i = 0; i < names.size(); ++i) {
        sequences.insert(out.played[i].references);
        servers.insert(c.server_of(names[i]));
    }
    EXPECT_EQ(sequences.size(), names.size()) << "two games drew the same verses";
    EXPECT_EQ(servers.size(), c.servers.size());
    EXPECT_EQ(last_counter(exported("QDNUM.DAT")) - before, static_cast<long long>(names.size()));
    expect_results(names, out);
    c.wait_idle();
}

TEST_F(OneClass, TheTeachersPageOnEveryServerListsEveryPlayer) {
    const Class& c = Class::get();
    std::vector<std::unique_ptr<Page>> held;
    std::vector<std::string> names;
    for (int i = 0; i < 3 * c.max_players; ++i) {
        names.push_back(pupil("Seen", 10 + i));
        held.push_back(std::make_unique<Page>());
        ASSERT_TRUE(held.back()->join(c.front, names.back()));
        ASSERT_TRUE(held.back()->at_title());
    }
    // Each server tells the others its players every 2 s.
    const auto until = Clock::now() + 5s;
    std::vector<std::string> states(c.servers.size());
    std::vector<long> shown(c.servers.size());
    std::vector<int> counted(c.servers.size());
    for (std::size_t i = 0; i < c.servers.size(); ++i)
        for (;;) {  // each server asked at least once, whatever the time
            states[i] = fetch(c.servers[i], "/teacher/state", teacher()).body;
            shown[i] = std::count_if(names.begin(), names.end(), [&](const std::string& n) {
                return states[i].find("\"" + n + "\"") != std::string::npos;
            });
            counted[i] = c.playing_on(i);
            if ((shown[i] == static_cast<long>(names.size()) &&
                 counted[i] == static_cast<int>(names.size())) ||
                Clock::now() > until)
                break;
            std::this_thread::sleep_for(100ms);
        }
    held.clear();
    c.wait_idle();
    for (std::size_t i = 0; i < c.servers.size(); ++i) {
        EXPECT_EQ(shown[i], static_cast<long>(names.size()))
            << c.servers[i].address << ":" << c.servers[i].port << " shows " << states[i];
        EXPECT_EQ(counted[i], static_cast<int>(names.size()))
            << "the projector of " << c.servers[i].address << ":" << c.servers[i].port;
    }
}

TEST_F(OneClass, ADatabaseRestartedMidClassLosesNothingAndDoublesNothing) {
    const Class& c = Class::get();
    // PostgreSQL goes down and comes back as every game leaves the title (their claims under
    // way), then as every game's end-of-game writes start.
    int round = 0;
    for (const When when : {When::at_the_title, When::with_the_last_keys}) {
        const long long before = last_counter(exported("QDNUM.DAT"));
        std::vector<std::string> names;
        for (int i = 0; i < 2 * c.max_players; ++i)
            names.push_back(pupil("Restart" + std::to_string(++round), 10 + i));
        const Outcome out =
            play_class(names, 0ms, when, [&] { EXPECT_EQ(c.act("restart-db"), 0); });
        EXPECT_TRUE(out.failures.empty()) << out.failures.front();
        EXPECT_EQ(last_counter(exported("QDNUM.DAT")) - before,
                  static_cast<long long>(names.size()));
        expect_results(names, out);
        c.wait_idle();
    }
}

TEST_F(OneClass, ALiveDrillStartedThroughTheProxyPlaysOnEveryServerAndCountsEveryPlayer) {
    const Class& c = Class::get();
    std::vector<std::unique_ptr<Page>> pages;
    std::vector<std::string> names;
    std::set<int> servers;
    for (std::size_t i = 0; i < c.servers.size(); ++i) {
        names.push_back(pupil("Live", 10 + static_cast<int>(i)));
        pages.push_back(std::make_unique<Page>());
        ASSERT_TRUE(pages.back()->join(c.front, names.back()));
        ASSERT_TRUE(pages.back()->at_title()) << pages.back()->stage;
        servers.insert(c.server_of(names.back()));
    }
    EXPECT_EQ(servers.size(), c.servers.size()) << "least_conn spread the pages";
    // Every server hears its games' title before the teacher starts.
    std::this_thread::sleep_for(500ms);
    std::vector<std::pair<std::string, std::string>> acting = teacher();
    acting.push_back({"Origin", c.front.origin()});
    const Reply started =
        fetch(c.front, "/teacher/live/start", acting, "", http::verb::post, "drills=1");
    ASSERT_EQ(started.status, 200) << started.body;
    std::string reference;
    for (const auto& page : pages) {
        ASSERT_TRUE(page->wait_for(2, 17, "DRILL # 1 ")) << page->stage;
        const std::string shown = trimmed(page->text.at(6, 12, 20));
        if (reference.empty()) reference = shown;
        EXPECT_EQ(shown, reference);
    }
    const auto word = c.bank.find(reference);
    ASSERT_NE(word, c.bank.end()) << reference;
    for (const auto& page : pages) {
        for (const char ch : word->second) page->p.key(false, ch);
        page->p.key(false, 13);
    }
    // The end comes after the drill's results, a few seconds without a message.
    for (const auto& page : pages) {
        for (std::string m;
             !page->text.shows(2, 11, " LIVE DRILL IS OVER ") && !(m = page->p.next(15s)).empty();)
            page->text.apply(m);
        EXPECT_TRUE(page->text.shows(2, 11, " LIVE DRILL IS OVER "));
    }
    // Every server's projector shows the one drill's standings, every server's player in them.
    for (std::size_t i = 0; i < c.servers.size(); ++i) {
        std::string body;
        const auto until = Clock::now() + 5s;
        do body = fetch(c.servers[i], "/scores.json").body;
        while (body.find(R"("phase":"over")") == std::string::npos && Clock::now() < until);
        for (const std::string& n : names)
            EXPECT_NE(body.find("\"" + n + "\""), std::string::npos) << i << ": " << body;
    }
    // Written once, by the server that ran it.
    const std::string csv = exported("RESULTS.CSV");
    for (const std::string& n : names) {
        const std::size_t at = csv.find("," + n + ",1,");
        EXPECT_NE(at, std::string::npos) << n << " in\n" << csv;
        EXPECT_EQ(csv.find("," + n + ",1,", at + 1), std::string::npos) << n << " twice";
    }
    EXPECT_EQ(fetch(c.front, "/teacher/live/end", acting, "", http::verb::post).status, 200);
    pages.clear();
    c.wait_idle();
}

// Last: it leaves the class with two servers.
TEST_F(OneClass, AServerKilledMidClassTakesOnlyItsOwnGames) {
    const Class& c = Class::get();
    std::vector<std::string> names;
    for (int i = 0; i < 2 * c.max_players; ++i) names.push_back(pupil("Killed", 10 + i));
    const std::size_t victim = c.servers.size() - 1;
    std::set<std::string> lost;
    Clock::time_point killed;
    const auto lists_lost = [&](std::size_t server, std::string& state) {
        state = fetch(c.servers[server], "/teacher/state", teacher()).body;
        return std::all_of(lost.begin(), lost.end(), [&](const std::string& n) {
            return state.find("\"" + n + "\"") != std::string::npos;
        });
    };
    // Slow enough that its games are still under way once the others list its players.
    const Outcome out = play_class(names, 150ms, When::at_the_title, [&] {
        for (const std::string& n : names)
            if (c.server_of(n) == static_cast<int>(victim)) lost.insert(n);
        std::string state;
        const auto seen_until = Clock::now() + 5s;
        while (!lists_lost(0, state) && Clock::now() < seen_until)
            std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(lists_lost(0, state)) << "its players were never listed elsewhere: " << state;
        EXPECT_EQ(c.act("kill-server " + std::to_string(victim + 1)), 0);
        killed = Clock::now();
    });
    EXPECT_EQ(out.failures.size(), lost.size());
    for (const std::string& f : out.failures)
        EXPECT_TRUE(lost.count(f.substr(0, f.find(':')))) << "lost a game elsewhere: " << f;
    expect_results(names, out, lost);
    // Its players leave the teacher's page of the servers left: a server unheard of for 10 s is
    // left out at the next 2 s beat; a little more for a loaded machine.
    const auto until = killed + 15s;
    for (std::size_t i = 0; i < victim; ++i) {
        bool gone = false;
        std::string state;
        while (!gone && Clock::now() < until) {
            state = fetch(c.servers[i], "/teacher/state", teacher()).body;
            gone = std::none_of(lost.begin(), lost.end(), [&](const std::string& n) {
                return state.find("\"" + n + "\"") != std::string::npos;
            });
            if (!gone) std::this_thread::sleep_for(200ms);
        }
        EXPECT_TRUE(gone)
            << "still listed "
            << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - killed).count()
            << " s after the kill: " << state;
    }
}

}  // namespace
}  // namespace quarn
