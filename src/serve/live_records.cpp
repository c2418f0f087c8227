/*
 * Writes out a live drill's results, either to files in a folder or to the store. Both ways enter
 * the qualifying totals first, because the records need to know which players reached the first
 * ten places, and then write the records even if the list failed. The failures of the two steps
 * are gathered into one text for the caller, so that one step's failure does not stop the other.
 */
#include "serve/live_records.hpp"

#include <signal.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <utility>
#include <vector>

#include "base/program_end.hpp"
#include "base/stop_signal.hpp"
#include "console/cp437.hpp"
#include "data/fatal_error.hpp"
#include "data/file_lock.hpp"
#include "data/file_names.hpp"
#include "data/high_score_file.hpp"
#include "data/results_file.hpp"
#include "scores/high_score_steps.hpp"
#include "serve/store_link.hpp"
#include "store/store.hpp"
#include "store/store_requests.hpp"
#include "store/store_retry.hpp"

namespace quarn {
namespace {

// Today in the list's own form, as players type it: 12-25-26.
std::string list_date(std::time_t t) {
    // A time that cannot be converted gives an empty date. The form takes eight characters, so the
    // buffer has room for it and its terminator.
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    char text[16];
    const std::size_t n = std::strftime(text, sizeof text, "%m-%d-%y", &local);
    return std::string(text, n);
}

}  // namespace

std::string write_live_records(const std::filesystem::path& folder, const LiveDrill& live) {
    const std::time_t now = std::time(nullptr);
    // The server's stop tells its helpers to stop too, and ends them a while later: until
    // then these writes go on, a lock wait included, so that the results so far are written.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, sig);
    // Blocked before the stop already noted is cleared: the other way round, a signal between the
    // two could set it again.
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    clear_stop_signal();
    // Puts the earlier mask back on every way out of the function.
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
            // The table grows as the loop runs, so a later player's total is measured against
            // those just entered as well as the list on disk. Totals of zero or less are not
            // entered.
            if (s.total <= 0 || !qualifies(table, s.total)) continue;
            const HighScoreEntry e{cp437_name(s.name), date, s.total};
            append_high_score(folder, e.name, e.date, e.score);
            // A full table needs one more slot before the count moves on: with 10 entries and n at
            // 10, it grows to 11 and the new entry goes to place 11, to be sorted from there.
            if (n >= static_cast<int>(table.entries.size())) table.entries.emplace_back();
            table.at(++n) = e;
            sort_high_scores(table, n);
            added.emplace_back(s.id, e);
        }
        if (!added.empty()) {
            const std::filesystem::path file = data_file(folder, high_score_file_alt);
            // Held from the reload through the rewrite, so that another writer under the same lock
            // cannot add an entry in between and have it overwritten.
            const FileLock lock(file, "reading " + file.filename().string(), lock_wait);
            const int m = load_high_scores(table, folder, high_score_file_alt);
            sort_high_scores(table, m);
            // The file holds no player ids, so an entry is found again by its score and its name
            // in stored form. Only the first ten places count, or fewer when the list is shorter.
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
// and every player's record, each write retried as the store process retries a game's. Gives
// what failed ("" when nothing did).
std::string write_live_records_to_store(const std::string& conninfo, const LiveDrill& live) {
    const std::time_t now = std::time(nullptr);
    std::optional<Store> store;
    HighScoreTable table;
    int n = 0;
    // An empty text means success. The three uses of with_retry share `store`, and their functions
    // may run more than once, so they replace their results instead of adding to them.
    std::string why = with_retry(
        store, conninfo, [&](Store& s) { n = s.load_list(table); }, log_store_retry);
    std::vector<PlayerId> entered;
    if (why.empty()) {
        // Their ids made once, for every try: an entry whose answer was lost is entered once.
        const std::string date = list_date(now);
        std::vector<EntryAsk> asks;
        std::vector<PlayerId> who;
        for (const Standing& s : standings(live)) {
            if (s.total <= 0 || !qualifies(table, s.total)) continue;
            const HighScoreEntry e{cp437_name(s.name), date, s.total};
            // Entered in the local copy too, so that the next total is judged against a list that
            // already holds this one.
            enter_high_score(table, n, e);
            asks.push_back({new_request_id(), e});
            who.push_back(s.id);
        }
        // Runs parallel to asks and who. It stays empty when nothing was asked, and then no player
        // is marked as entered.
        std::vector<int> places;
        if (!asks.empty())
            why = with_retry(
                store, conninfo,
                [&](Store& s) {
                    HighScoreTable after;
                    int m = 0;
                    places = s.enter(asks, after, m);
                },
                log_store_retry);
        for (std::size_t i = 0; i < places.size(); ++i)
            if (places[i] <= 10) entered.push_back(who[i]);
    }
    std::string failures;
    if (!why.empty()) failures += "cannot enter the list: " + why + "; ";
    std::vector<ResultAsk> records;
    for (const GameResult& r : live_results(live, now, entered)) {
        std::string line = result_line(r);
        // Cuts the last two characters off the line. result_line must give at least two, or the
        // subtraction would wrap round to a huge size.
        line.resize(line.size() - 2);
        records.push_back({new_request_id(), line});
    }
    // Reuses `why`, so the list's failure has to be in `failures` by now.
    why = with_retry(
        store, conninfo, [&](Store& s) { s.record(records); }, log_store_retry);
    if (!why.empty()) failures += "cannot write the results: " + why;
    return failures;
}

}  // namespace quarn
