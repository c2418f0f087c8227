#include "serve/live_host.hpp"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>

#include "base/program_end.hpp"
#include "base/stop_signal.hpp"
#include "base/utf8.hpp"
#include "console/cp437.hpp"
#include "console/web/web_messages.hpp"
#include "data/fatal_error.hpp"
#include "data/file_lock.hpp"
#include "data/file_names.hpp"
#include "data/high_score_file.hpp"
#include "data/results_file.hpp"
#include "data/run_counter.hpp"
#include "game/classroom.hpp"
#include "game/game.hpp"
#include "scores/high_score_steps.hpp"
#include "store/store.hpp"
#include "store/store_requests.hpp"
#include "verses/verse_picker.hpp"

namespace quarn {

namespace {

// The final standings stay on the projector this long, unless the teacher gives it back.
constexpr LiveTime shown_after_end = std::chrono::minutes(10);

std::string folded(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    std::string out(text.substr(first, last - first + 1));
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Today in the list's own form, as players type it: 12-25-26.
std::string list_date(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    char text[16];
    const std::size_t n = std::strftime(text, sizeof text, "%m-%d-%y", &local);
    return std::string(text, n);
}

std::string number(float value) {
    return std::to_string(static_cast<long>(value));
}

// Those of the screens a live drill may call a player away from.
bool may_take_part(std::string_view screen) {
    return screen == status_screens::title || screen == status_screens::instructions ||
           screen == status_screens::players;
}

const char* phase_name(LivePhase phase) {
    switch (phase) {
        case LivePhase::drill:
            return "drill";
        case LivePhase::results:
            return "results";
        case LivePhase::paused:
            return "paused";
        case LivePhase::over:
            break;
    }
    return "over";
}

const char* outcome_name(LiveOutcome outcome) {
    switch (outcome) {
        case LiveOutcome::right:
            return "right";
        case LiveOutcome::wrong:
            return "wrong";
        case LiveOutcome::time_up:
            break;
    }
    return "time";
}

}  // namespace

LiveTime live_now() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

std::string cp437_name(std::string_view utf8) {
    std::string out;
    const std::optional<std::u32string> points = decode_utf8(utf8);
    if (!points) return "?";
    for (const char32_t u : *points) {
        const std::optional<std::uint8_t> code = cp437_typed_code(u);
        out += code ? static_cast<char>(*code) : '?';
    }
    return out;
}

std::optional<std::vector<LiveVerse>> live_verses(const VerseBank& bank, int drills,
                                                  const std::vector<std::string>& references,
                                                  float seed, std::string& why) {
    std::vector<LiveVerse> verses;
    UsedVerseIds used;
    for (const std::string& asked : references) {
        if (static_cast<int>(verses.size()) == drills) break;
        const std::string wanted = folded(cp437_name(asked));
        if (wanted.empty()) continue;
        const auto found = std::find_if(
            bank.slots.begin() + 1, bank.slots.end(),
            [&](const VerseRecord& v) { return v.id != 0 && folded(v.reference) == wanted; });
        if (found == bank.slots.end()) {
            why = "No verse " + asked + " in the verse bank.";
            return std::nullopt;
        }
        verses.push_back({found->reference, found->first_word});
        used.push_back(found->id);
    }
    RandomGenerator rng;
    rng.reseed(static_cast<double>(seed));
    while (static_cast<int>(verses.size()) < drills) {
        const PickedVerse picked = pick_verse(bank, used, rng);
        const VerseRecord& v = bank.slots[static_cast<std::size_t>(picked.slot)];
        verses.push_back({v.reference, v.first_word});
        used.push_back(picked.id);
    }
    return verses;
}

LiveHost::LiveHost(boost::asio::io_context& io, std::filesystem::path folder, Hooks hooks)
    : io_(io), folder_(std::move(folder)), hooks_(std::move(hooks)), timer_(io) {}

bool LiveHost::running() const {
    return live_ && live_->phase != LivePhase::over;
}

namespace {

// The verses as the helper gives them back: "ok", then the reference and the first word of
// each on lines of their own; or "no" and why.
std::string verses_text(const std::vector<LiveVerse>& verses) {
    std::string out = "ok";
    for (const LiveVerse& v : verses) {
        out += "\n" + v.reference + "\n" + v.first_word;
    }
    return out;
}

std::optional<std::vector<LiveVerse>> verses_of(std::string_view text, std::string& why) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0;;) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        if (end == text.size()) break;
        at = end + 1;
    }
    if (lines.empty() || lines[0] != "ok") {
        why = lines.size() > 1 ? std::string(lines[1]) : "The verses could not be chosen.";
        return std::nullopt;
    }
    std::vector<LiveVerse> verses;
    for (std::size_t i = 1; i + 1 < lines.size(); i += 2)
        verses.push_back({std::string(lines[i]), std::string(lines[i + 1])});
    return verses;
}

}  // namespace

void LiveHost::start(int drills, const std::vector<std::string>& references,
                     const std::vector<Game>& games, std::function<void(const std::string&)> done) {
    if (running() || starting_) return done("A live drill is under way; end it first.");
    if (drills < 1 || drills > max_live_drills)
        return done("The number of drills is 1 to " + std::to_string(max_live_drills) + ".");
    if (std::none_of(games.begin(), games.end(),
                     [](const Game& g) { return may_take_part(g.screen); }))
        return done("No player stands at the title, the instructions or the player count.");
    starting_ = true;
    const std::filesystem::path folder = folder_;
    hooks_.run_helper(
        [folder, drills, references, store = store_] {
            std::string why;
            try {
                const VerseBank bank = load_verse_bank(folder);
                // Counted in the folder as every game counts itself, so that two live drills
                // never ask the same verses in the same order.
                const float seed = store ? Store(*store).claim({{new_request_id(), 1}})[0].at(0)
                                         : claim_run_counter(folder);
                if (const auto verses = live_verses(bank, drills, references, seed, why))
                    return verses_text(*verses);
            } catch (const FatalError& e) {
                why = e.text();
            } catch (const StoreError& e) {
                why = e.what();
            }
            return "no\n" + why;
        },
        [this, games, done = std::move(done)](std::optional<std::string> text) {
            starting_ = false;
            std::string why = "The verses could not be chosen.";
            std::optional<std::vector<LiveVerse>> verses;
            if (text) verses = verses_of(*text, why);
            if (!verses) return done(why);
            if (running()) return done("A live drill is under way; end it first.");
            begin(std::move(*verses), games);
            done({});
        });
}

void LiveHost::begin(std::vector<LiveVerse> verses, const std::vector<Game>& games) {
    live_.emplace();
    live_->verses = std::move(verses);
    written_ = false;
    for (const Game& g : games)
        if (may_take_part(g.screen)) join_live(*live_, g.id, g.name);
    hooks_.log("live drill of " + std::to_string(live_drills(*live_)) + " drills started with " +
               std::to_string(live_->players.size()) + " players");
    begin_next();
}

std::string LiveHost::pause() {
    if (!running()) return "No live drill is under way.";
    LiveDrill& live = *live_;
    if (live.phase == LivePhase::paused) {
        live.pause_asked = false;
        begin_next();
        return {};
    }
    live.pause_asked = !live.pause_asked;
    if (live.pause_asked && live.phase == LivePhase::results) {
        live.phase = LivePhase::paused;
        timer_.cancel();
    }
    return {};
}

std::string LiveHost::skip() {
    if (!running()) return "No live drill is under way.";
    if (live_->phase == LivePhase::drill) {
        call_unanswered_to_stop();
        finish_drill();
    } else {
        live_->pause_asked = false;
        begin_next();
    }
    return {};
}

std::string LiveHost::end() {
    if (!live_) return "No live drill is under way.";
    if (live_->phase == LivePhase::over) {
        live_.reset();  // the projector goes back to the list
        timer_.cancel();
        return {};
    }
    if (live_->phase == LivePhase::drill) call_unanswered_to_stop();
    end_live(*live_, live_now());
    finish();
    return {};
}

// A game that cannot be told (gone, or too stuck to read its channel) is out of the live
// drill, as a closed page is, so that no drill waits for it.
void LiveHost::call(PlayerId id, const LiveCall& c) {
    if (!hooks_.send(id, call_datagram(c)) && live_) leave_live(*live_, id);
}

void LiveHost::call_unanswered_to_stop() {
    const LiveCall stop{LiveCall::Kind::stop, live_->drill, 0, {}, {}, 0, 0, 0, {}};
    for (const LivePlayer& p : live_->players)
        if (p.in_drill && !p.answer) call(p.id, stop);
}

void LiveHost::wake_at(LiveTime at) {
    timer_.cancel();
    timer_.expires_after(std::max(at - live_now(), LiveTime(0)));
    timer_.async_wait([this](boost::system::error_code ec) {
        if (ec || !live_) return;
        if (live_->phase == LivePhase::drill)
            finish_drill();
        else if (live_->phase == LivePhase::results)
            begin_next();
    });
}

void LiveHost::begin_next() {
    LiveDrill& live = *live_;
    const LiveTime start = live_now() + live_start_lead;
    if (!begin_drill(live, start)) {
        end_live(live, live_now());
        finish();
        return;
    }
    LiveCall c;
    c.kind = LiveCall::Kind::drill;
    c.drill = live.drill;
    c.drills = live_drills(live);
    c.verse = live.verses[static_cast<std::size_t>(live.drill - 1)];
    c.starts_at = start;
    for (const LivePlayer& p : live.players)
        if (p.in_drill) call(p.id, c);
    wake_at(live.until);
    // A drill no one is in is over at once.
    if (drill_done(live, live_now())) finish_drill();
}

void LiveHost::finish_drill() {
    LiveDrill& live = *live_;
    if (live.phase != LivePhase::drill) return;
    end_drill(live, live_now());
    const std::vector<Standing> table = standings(live);
    for (const Standing& s : table) {
        if (!s.present) continue;
        LiveCall c{LiveCall::Kind::standings,      live.drill, 0, {}, {}, s.place,
                   static_cast<int>(table.size()), s.total,    {}};
        c.leaders.push_back({display_name(cp437_name(table.front().name)), table.front().total});
        call(s.id, c);
    }
    if (live.pause_asked && !last_drill(live)) {
        live.phase = LivePhase::paused;
        timer_.cancel();
    } else {
        wake_at(live.until);
    }
}

void LiveHost::finish() {
    LiveDrill& live = *live_;
    timer_.cancel();
    write_records();
    const std::vector<Standing> table = standings(live);
    std::vector<LiveRank> first;
    for (std::size_t i = 0; i < table.size() && i < 3; ++i)
        first.push_back({display_name(cp437_name(table[i].name)), table[i].total});
    for (const Standing& s : table) {
        if (!s.present) continue;
        LiveCall c{LiveCall::Kind::over,           live.drill, 0,    {}, {}, s.place,
                   static_cast<int>(table.size()), s.total,    first};
        call(s.id, c);
    }
    hooks_.log("live drill over after " + std::to_string(live.drill) + " drills");
    // Given back to the list after a while, so that the projector does not stay on it.
    timer_.expires_after(shown_after_end);
    timer_.async_wait([this](boost::system::error_code ec) {
        if (!ec && live_ && live_->phase == LivePhase::over) live_.reset();
    });
}

namespace {

// Every player's record in the results, and each qualifying total in the list as a game
// enters its own: appended, then the list reloaded, sorted and rewritten under its lock.
// Gives what failed ("" when nothing did).
std::string write_live_records(const std::filesystem::path& folder, const LiveDrill& live) {
    const std::time_t now = std::time(nullptr);
    // The server's stop tells its helpers to stop too, and ends them a while later: until
    // then these writes go on, a lock wait included, so that the results so far are written.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, sig);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    clear_stop_signal();
    struct Unblock {
        sigset_t mask;
        ~Unblock() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } unblock{before};
    std::vector<PlayerId> entered;
    std::string failures;
    try {
        HighScoreTable table;
        int n = load_high_scores_if_any(table, folder, high_score_file);
        const std::string date = list_date(now);
        std::vector<std::pair<PlayerId, HighScoreEntry>> added;
        for (const Standing& s : standings(live)) {
            if (s.total <= 0 || !qualifies(table, s.total)) continue;
            const HighScoreEntry e{cp437_name(s.name), date, s.total};
            append_high_score(folder, e.name, e.date, e.score);
            if (n >= static_cast<int>(table.entries.size())) table.entries.emplace_back();
            table.at(++n) = e;
            sort_high_scores(table, n);
            added.emplace_back(s.id, e);
        }
        if (!added.empty()) {
            const std::filesystem::path file = data_file(folder, high_score_file_alt);
            const FileLock lock(file, "reading " + file.filename().string(), lock_wait);
            const int m = load_high_scores(table, folder, high_score_file_alt);
            sort_high_scores(table, m);
            for (const auto& [id, e] : added)
                for (int p = 1; p <= std::min(m, 10); ++p)
                    if (table.at(p).name == stored_text(e.name) && table.at(p).score == e.score) {
                        entered.push_back(id);
                        break;
                    }
            rewrite_high_scores(table, folder, {&lock});
        }
    } catch (const ProgramEnd& e) {
        failures += "cannot enter the list: " + e.message + "; ";
    } catch (const FatalError& e) {
        failures += "cannot enter the list: " + e.text() + "; ";
    } catch (const std::exception& e) {
        failures += std::string("cannot enter the list: ") + e.what() + "; ";
    }
    try {
        for (const GameResult& r : live_results(live, now, entered)) append_result(folder, r);
    } catch (const ProgramEnd& e) {
        failures += "cannot write the results: " + e.message;
    } catch (const FatalError& e) {
        failures += "cannot write the results: " + e.text();
    } catch (const std::exception& e) {
        failures += std::string("cannot write the results: ") + e.what();
    }
    return failures;
}

// The same into the store: the qualifying totals entered with the list's rules, as one batch,
// and every player's record. Gives what failed ("" when nothing did).
std::string write_live_records_to_store(const std::string& conninfo, const LiveDrill& live) {
    const std::time_t now = std::time(nullptr);
    std::vector<PlayerId> entered;
    std::string failures;
    try {
        Store store(conninfo);
        try {
            HighScoreTable table;
            int n = store.load_list(table);
            const std::string date = list_date(now);
            std::vector<EntryAsk> asks;
            std::vector<PlayerId> who;
            for (const Standing& s : standings(live)) {
                if (s.total <= 0 || !qualifies(table, s.total)) continue;
                const HighScoreEntry e{cp437_name(s.name), date, s.total};
                enter_high_score(table, n, e);
                asks.push_back({new_request_id(), e});
                who.push_back(s.id);
            }
            HighScoreTable after;
            int m = 0;
            const std::vector<int> places = store.enter(asks, after, m);
            for (std::size_t i = 0; i < places.size(); ++i)
                if (places[i] <= 10) entered.push_back(who[i]);
        } catch (const StoreError& e) {
            failures += std::string("cannot enter the list: ") + e.what() + "; ";
        }
        std::vector<ResultAsk> records;
        for (const GameResult& r : live_results(live, now, entered)) {
            std::string line = result_line(r);
            line.resize(line.size() - 2);
            records.push_back({new_request_id(), line});
        }
        store.record(records);
    } catch (const StoreError& e) {
        failures += std::string("cannot write the results: ") + e.what();
    }
    return failures;
}

}  // namespace

void LiveHost::write_records() {
    if (written_ || !live_) return;
    written_ = true;
    // The helper has the state as it stands now, copied with its process.
    hooks_.run_helper(
        [folder = folder_, store = store_, live = *live_] {
            return store ? write_live_records_to_store(*store, live)
                         : write_live_records(folder, live);
        },
        [this](std::optional<std::string> failures) {
            if (!failures)
                hooks_.log("live drill: its records may not all be written");
            else if (!failures->empty())
                hooks_.log("live drill: " + *failures);
        });
}

void LiveHost::status(const Game& game) {
    if (!running()) return;
    LiveDrill& live = *live_;
    LivePlayer* p = live_player(live, game.id);
    if (game.screen == status_screens::live_drill) return;
    if (may_take_part(game.screen)) {
        // Called and not yet there, it still says where it was called from.
        if (p && p->present) return;
        LivePlayer& joined = join_live(live, game.id, game.name);
        call(joined.id, LiveCall{LiveCall::Kind::wait, live.drill + 1, 0, {}, {}, 0, 0, 0, {}});
        return;
    }
    // Anywhere else it has gone its own way: out of the live drill, as a closed page is.
    if (p && p->present) gone(game.id);
}

void LiveHost::answer(PlayerId id, const LiveAnswer& a) {
    if (!running()) return;
    record_answer(*live_, id, a, live_now());
    if (drill_done(*live_, live_now())) finish_drill();
}

void LiveHost::gone(PlayerId id) {
    if (!running()) return;
    leave_live(*live_, id);
    if (drill_done(*live_, live_now())) finish_drill();
}

void LiveHost::stop() {
    timer_.cancel();
    if (!running()) return;
    end_live(*live_, live_now());
    // A helper that is told to stop along with the games still writes; only a lock wait is
    // cut short.
    write_records();
    hooks_.log("live drill ended by the server's stop; its results so far are written");
}

std::string LiveHost::view_json(bool teacher) const {
    const LiveDrill& live = *live_;
    const LiveTime now = live_now();
    const bool during = live.phase == LivePhase::drill;
    const std::size_t index = static_cast<std::size_t>(std::max(live.drill, 1) - 1);
    int playing = 0;
    for (const LivePlayer& p : live.players) playing += p.in_drill ? 1 : 0;
    std::string out = ",\"live\":{\"drill\":" + std::to_string(live.drill) +
                      ",\"drills\":" + std::to_string(live_drills(live)) + ",\"phase\":\"" +
                      phase_name(live.phase) +
                      "\",\"reference\":" + json_cp437_string(live.verses[index].reference) +
                      ",\"countdown\":" + std::to_string(live_countdown(live, now)) +
                      ",\"answered\":" + std::to_string(answered_count(live)) +
                      ",\"playing\":" + std::to_string(playing) + ",\"paused\":" +
                      (live.pause_asked || live.phase == LivePhase::paused ? "true" : "false");
    if (!during) {
        out += ",\"order\":[";
        bool first = true;
        for (const Answered& a : right_in_order(live)) {
            const auto p = std::find_if(live.players.begin(), live.players.end(),
                                        [&](const LivePlayer& q) { return q.id == a.id; });
            out += first ? "[" : ",[";
            first = false;
            out += json_string(p == live.players.end() ? "" : p->name) + "," +
                   number(a.answer.points) + "]";
        }
        out += "],\"standings\":[";
        first = true;
        for (const Standing& s : standings(live)) {
            out += first ? "[" : ",[";
            first = false;
            out += std::to_string(s.place) + "," + json_string(s.name) + "," + number(s.total) +
                   "," + (s.present ? "true" : "false") + "]";
        }
        out += "]";
    }
    if (teacher) {
        out += ",\"players\":[";
        bool first = true;
        for (const LivePlayer& p : live.players) {
            std::string state;
            if (!p.present)
                state = "gone";
            else if (!p.in_drill && !(live.phase != LivePhase::drill && p.answer))
                state = "waiting";
            else if (!p.answer)
                state = "answering";
            else if (during)
                state = "answered";
            else
                state = outcome_name(p.answer->outcome);
            out += first ? "{" : ",{";
            first = false;
            out += "\"name\":" + json_string(p.name) + ",\"state\":\"" + state +
                   "\",\"total\":" + number(p.total) + "}";
        }
        out += "]";
    }
    return out + "}";
}

std::string LiveHost::projector_json() const {
    if (!live_) return {};
    if (live_->phase == LivePhase::over && live_now() - live_->ended > shown_after_end) return {};
    return view_json(false);
}

std::string LiveHost::teacher_json() const {
    if (!live_) return {};
    return view_json(true);
}

}  // namespace quarn
