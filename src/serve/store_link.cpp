/*
 * Carries a game's calls on the class's store to one store process and the answers back. In the
 * game, each call becomes an ask with a fresh request id, and the game blocks until the answer
 * with that id comes. The server puts the player's id in front of the ask and passes it on; the
 * store process gathers the waiting asks into batches, serves them by kind and sends each answer
 * back under the same player's id. The same channel carries the server's heartbeat of players, and
 * the store process also keeps files that show the list and the results.
 */
#include "serve/store_link.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/program_end.hpp"
#include "base/stop_signal.hpp"
#include "data/fatal_error.hpp"
#include "data/record_file.hpp"
#include "data/results_file.hpp"
#include "serve/companion.hpp"
#include "serve/event_log.hpp"
#include "store/store.hpp"
#include "store/store_requests.hpp"

namespace quarn {

namespace {

namespace fs = std::filesystem;
using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The store process's end of its channel.
constexpr int keeper_fd = 3;
// A game waits this long for an answer: the batch under way and its own, each retried.
constexpr auto answer_wait = 2 * store_retry_limit + 2s;
// Asks held for the store process while its channel is full; past it, answered as failed.
constexpr std::size_t waiting_limit = 20'000;
// Asks served in one batch at most.
constexpr std::size_t batch_limit = 4'000;
// The store process's first message is exactly this when it is ready; any other text is taken as
// the reason it could not start.
constexpr char ready_mark = '+';
// The server's own messages to its store process travel as game 0: its players, and back the
// other servers'. A class of thousands fits in a datagram of this.
constexpr PlayerId server_message = 0;
constexpr std::size_t message_limit = std::size_t{1} << 20;
constexpr std::string_view players_word = "players\n";
constexpr std::string_view others_word = "others\n";

// "<id>\n<datagram>", the way asks and answers travel between the server and its store process.
std::string framed(PlayerId id, std::string_view datagram) {
    return std::to_string(id) + "\n" + std::string(datagram);
}

// Only the first newline divides, so the datagram may hold newlines of its own: "7\na\nb" gives id
// 7 and rest "a\nb". The id must fill its line. `rest` points into `bytes` and is good only as
// long as that buffer is unchanged.
bool unframe(std::string_view bytes, PlayerId& id, std::string_view& rest) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return false;
    const auto r = std::from_chars(bytes.data(), bytes.data() + end, id);
    if (r.ec != std::errc() || r.ptr != bytes.data() + end) return false;
    rest = bytes.substr(end + 1);
    return true;
}

// It never returns, and ask_and_wait relies on that: an answer it hands to its caller is one whose
// `ok` was true.
[[noreturn]] void fail_store(const std::string& where) {
    fatal_error("Class store not reachable", where);
}

// In the game: one ask and its answer.
StoreAnswer ask_and_wait(int fd, const StoreAsk& ask, const std::string& where,
                         const std::function<void(std::string_view)>& other) {
    const std::string datagram = store_ask_datagram(ask);
    // One deadline for the whole exchange: a full channel, a signal or messages of other kinds on
    // the way do not extend it.
    const auto until = clock::now() + answer_wait;
    const auto wait_for = [&](short events) {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now());
            // Less than a millisecond left counts as none. The test also keeps a negative time
            // from poll, which would take it as a wait without end.
            if (left <= 0ms) fail_store(where);
            pollfd p{fd, events, 0};
            const int n = ::poll(&p, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) {
                // A noted stop signal ends the game here; after any other signal the wait goes on
                // with the time that is left.
                end_if_stop_signal();
                continue;
            }
            if (n < 0) fail_store(where);
            // An error or a hang-up on the channel also counts as an event; the send or recv that
            // follows finds out which it was.
            if (n > 0) return;
        }
    };
    for (;;) {
        const ssize_t n = ::send(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(datagram.size())) break;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // After EINTR this returns at once if there is room, and the same datagram is sent
            // again.
            wait_for(POLLOUT);
            continue;
        }
        fail_store(where);
    }
    std::vector<char> buffer(store_datagram_limit + 1);
    for (;;) {
        wait_for(POLLIN);
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n <= 0) fail_store(where);  // the server has gone
        const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
        if (const std::optional<StoreAnswer> a = parse_store_answer(got)) {
            if (a->request != ask.request) continue;  // an answer to an ask given up on
            if (!a->ok) fail_store(where);
            return *a;
        }
        // The channel brings the game more than store answers. What arrives during the wait is
        // handed on, as it has already been taken off the channel.
        other(got);
    }
}

void fill_list(const StoreAnswer& a, HighScoreTable& table) {
    // Every position is blanked first, so that none beyond the answer's list keeps an old entry.
    // The answer's list must be no longer than the table, as the index is not checked.
    table.entries.assign(high_score_positions, {});
    for (std::size_t i = 0; i < a.list.size(); ++i) table.entries[i] = a.list[i];
}

}  // namespace

// Passed to with_retry as its reporter. A retry is only a warning, as the write may still succeed;
// a failed write is an error, as it has been given up.
void log_store_retry(RetryNews news, const std::string& store, const std::string& why) {
    switch (news) {
        case RetryNews::retried:
            return event_log().event(LogPriority::warning, "store write retried",
                                     {{"store", store}, {"why", why}});
        case RetryNews::answers_again:
            return event_log().event(LogPriority::notice, "store answers again",
                                     {{"store", store}});
        case RetryNews::failed:
            return event_log().event(LogPriority::error, "store write failed",
                                     {{"store", store}, {"why", why}});
    }
}

// The functions report no failure to their caller, since ask_and_wait does not return from one.
// They keep the number `fd` without owning it, so the channel must stay open for as long as the
// ClassStore is used.
ClassStore channel_store(int fd, std::function<void(std::string_view)> other) {
    ClassStore s;
    s.claim = [fd, other] {
        StoreAsk a{StoreAsk::Kind::claim, new_request_id(), {}, {}};
        return ask_and_wait(fd, a, "claiming the run counter in the class's store", other).value;
    };
    s.load_list = [fd, other](HighScoreTable& table) {
        StoreAsk a{StoreAsk::Kind::list, new_request_id(), {}, {}};
        const StoreAnswer answer =
            ask_and_wait(fd, a, "reading the high-score list in the class's store", other);
        fill_list(answer, table);
        // The store's count may be larger than the number of entries sent. With n at 50 and 10
        // entries in the answer this gives 10, so the caller does not count blank positions as
        // entries.
        return std::min(answer.n, static_cast<int>(answer.list.size()));
    };
    s.enter = [fd, other](const HighScoreEntry& e, HighScoreTable& table, int& n) {
        StoreAsk a{StoreAsk::Kind::enter, new_request_id(), e, {}};
        const StoreAnswer answer =
            ask_and_wait(fd, a, "entering the high score in the class's store", other);
        fill_list(answer, table);
        n = std::min(answer.n, static_cast<int>(answer.list.size()));
        return answer.place;
    };
    s.record = [fd, other](const GameResult& r) {
        std::string line = result_line(r);
        line.resize(line.size() - 2);  // its CR LF
        StoreAsk a{StoreAsk::Kind::record, new_request_id(), {}, line};
        // The answer holds no value the game needs, but waiting for it means the game goes on only
        // once the store process has reported the line recorded.
        ask_and_wait(fd, a, "appending to the results in the class's store", other);
    };
    return s;
}

namespace {

// --- the store process ---

bool send_all(int fd, std::string_view bytes) {
    // Unlike the game's send, this one waits while the channel is full. MSG_NOSIGNAL makes a
    // server that has gone a false return instead of a SIGPIPE.
    for (;;) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(bytes.size());
    }
}

// Writes `bytes` as `name` in the view folder, whole: a reader sees the old file or the new.
void write_view(const fs::path& view, const std::string& name, const std::string& bytes) {
    // The new file is made in the view folder itself, as rename replaces a file in one step only
    // within a file system: TOP.DAT is first written as .TOP.DAT.new. If opening or writing fails,
    // the old file stays as it was.
    const fs::path temp = view / ("." + name + ".new");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool whole =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (whole) ::rename(temp.c_str(), (view / name).c_str());
}

// Whether an ask or a message waits on the channel now.
bool more_waiting(int fd) {
    // With a time of 0, poll only looks and does not wait. A closed channel counts as waiting too,
    // and the next recv then reports the end.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Does the store process's work between messages: it answers batches of asks and keeps the view
// files. It remembers what it last wrote so that unchanged files are left alone. The Store is held
// by reference and must outlive it.
class Keeper {
  public:
    Keeper(Store& store, fs::path view) : store_(store), view_(std::move(view)) {}

    // Runs `work` until it succeeds or the limit has passed, on a new connection when the old
    // one was lost (PostgreSQL restarted, say). Gives "" or why it failed.
    template <class Work>
    std::string with_retry(const Work& work) {
        // The name is qualified because this member hides the free function. The Store handed to
        // the lambda is ignored, as `work` already uses the same one through store_.
        return quarn::with_retry(
            store_, [&](Store&) { work(); }, log_store_retry);
    }

    // Every ask of the batch answered, by kind: one transaction for the claims, one for the
    // entries, one statement for the results.
    std::vector<StoreAnswer> serve(const std::vector<StoreAsk>& asks) {
        // An answer stands at the index of its ask, and the lists below hold those indexes. For a
        // claim, a record and a claim, claims is {0, 2} and records is {1}, so the second claimed
        // value goes to answers[2].
        std::vector<StoreAnswer> answers(asks.size());
        std::vector<std::size_t> claims, entries, records, lists;
        for (std::size_t i = 0; i < asks.size(); ++i) {
            // Set before any work, so that a failed answer still carries the id by which its game
            // knows it.
            answers[i].request = asks[i].request;
            switch (asks[i].kind) {
                case StoreAsk::Kind::claim:
                    claims.push_back(i);
                    break;
                case StoreAsk::Kind::enter:
                    entries.push_back(i);
                    break;
                case StoreAsk::Kind::record:
                    records.push_back(i);
                    break;
                case StoreAsk::Kind::list:
                    lists.push_back(i);
                    break;
            }
        }
        // An empty `why` means success. A failure marks every ask of its kind in the batch as
        // failed and leaves the other kinds alone.
        const auto done = [&](const std::vector<std::size_t>& which, const std::string& why) {
            for (const std::size_t i : which) {
                answers[i].ok = why.empty();
                answers[i].why = why;
            }
        };
        const auto places = [](StoreAnswer& a, const HighScoreTable& table, int n) {
            a.n = n;
            // The work that calls this may be run again after a failure, so entries from an
            // earlier try are cleared. `n` stays the full count even when the list is cut to
            // store_places_sent.
            a.list.clear();
            for (int p = 1; p <= std::min(n, store_places_sent); ++p) a.list.push_back(table.at(p));
        };
        if (!claims.empty()) {
            std::vector<ClaimAsk> c;
            // Each claim asks for one value, which is why the first of its values is read below.
            // The ask's own request id goes along and stays the same on every try.
            for (const std::size_t i : claims) c.push_back({asks[i].request, 1});
            done(claims, with_retry([&] {
                     const auto values = store_.claim(c);
                     for (std::size_t k = 0; k < claims.size(); ++k)
                         answers[claims[k]].value = values[k].at(0);
                 }));
        }
        if (!entries.empty()) {
            std::vector<EntryAsk> e;
            for (const std::size_t i : entries) e.push_back({asks[i].request, asks[i].entry});
            done(entries, with_retry([&] {
                     // The table and the count are made inside the work, so that each try starts
                     // with empty ones.
                     HighScoreTable table;
                     int n = 0;
                     const std::vector<int> got = store_.enter(e, table, n);
                     for (std::size_t k = 0; k < entries.size(); ++k) {
                         answers[entries[k]].place = got[k];
                         // Every entry of the batch gets the same list, the one given by the
                         // single call for them all; only the place is its own.
                         places(answers[entries[k]], table, n);
                     }
                 }));
        }
        if (!records.empty()) {
            std::vector<ResultAsk> r;
            for (const std::size_t i : records) r.push_back({asks[i].request, asks[i].line});
            done(records, with_retry([&] { store_.record(r); }));
        }
        // Lists come after the entries, so a list asked for in the same batch already shows them.
        // One load answers all the list asks.
        if (!lists.empty()) {
            done(lists, with_retry([&] {
                     HighScoreTable table;
                     const int n = store_.load_list(table);
                     for (const std::size_t i : lists) places(answers[i], table, n);
                 }));
        }
        return answers;
    }

    // The view of the list and the results, written again when they changed.
    void refresh() {
        try {
            // Tried once, without with_retry: a view that is behind can wait for the next refresh,
            // while asks should not be held up for it.
            if (!store_.connected()) store_.reconnect();
            HighScoreTable table;
            const int n = store_.load_list(table);
            std::string top;
            for (int p = 1; p <= n; ++p)
                top += encode_record({table.at(p).name, table.at(p).date, table.at(p).score});
            // On the first pass the file is written even when the list is empty; comparing alone
            // would find "" equal to "" and write none.
            if (!shown_ || top != top_) write_view(view_, "TOP.DAT", top);
            top_ = top;
            // The read must stand first: with the two sides swapped, the first pass would skip it
            // and write the results without having read them.
            if (store_.read_results(results_) || !shown_)
                write_view(view_, "RESULTS.CSV", results_.csv);
            // Reached only when both reads succeeded. If the store fails before this on the first
            // pass, the next refresh writes both files whatever they hold.
            shown_ = true;
        } catch (const StoreError&) {
            // Shown as it last stood; the writes say when the store is away.
        }
    }

  private:
    Store& store_;
    fs::path view_;
    bool shown_ = false;
    std::string top_;
    ResultsView results_;
};

// The whole life of the store process. It connects and writes the view before it says it is ready,
// so the server does not go on before the first view has been tried. It leaves by _exit, so that
// nothing inherited from the server is flushed or destroyed a second time.
[[noreturn]] void keeper_main(const std::string& conninfo, const fs::path& view) {
    std::optional<Store> store;
    try {
        store.emplace(conninfo);
    } catch (const StoreError& e) {
        // The reason goes out in place of the ready mark, for start() to hand to its caller.
        send_all(keeper_fd, e.what());
        ::_exit(1);
    }
    Keeper keeper(*store, view);
    keeper.refresh();
    if (!send_all(keeper_fd, std::string(1, ready_mark))) ::_exit(0);
    std::vector<char> buffer(message_limit);
    // Made once for the life of this process, so that all its heartbeats come under one id.
    const std::string server_id = new_request_id();
    auto next_view = clock::now() + store_view_period;
    bool view_stale = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(next_view - clock::now());
        pollfd p{keeper_fd, POLLIN, 0};
        // When the view is overdue the time left is negative; it is raised to 0 because poll would
        // otherwise wait without end.
        const int ready = ::poll(&p, 1, static_cast<int>(std::max(left, 0ms).count()));
        // An interrupted wait goes on with no asks, to the check whether the view is due.
        if (ready < 0 && errno != EINTR) ::_exit(1);
        std::vector<PlayerId> ids;
        std::vector<StoreAsk> asks;
        std::optional<std::string> players;
        bool ended = false;
        // Takes what is already there without waiting for more. Past the limit the rest stays in
        // the channel for the next round.
        while (ready > 0 && asks.size() < batch_limit) {
            const ssize_t n = ::recv(keeper_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            if (n == 0) {
                ended = true;  // the server has gone: what is in hand is still answered
                break;
            }
            PlayerId id = 0;
            std::string_view rest;
            if (!unframe({buffer.data(), static_cast<std::size_t>(n)}, id, rest)) continue;
            if (id == server_message) {
                // Only the newest list of players is kept, so several heartbeats read in one round
                // cost the store a single beat.
                if (rest.substr(0, players_word.size()) == players_word)
                    players = std::string(rest.substr(players_word.size()));
                continue;
            }
            std::optional<StoreAsk> ask = parse_store_ask(rest);
            if (!ask) continue;
            // Both lists grow together: ids[i] is the player to whom the answer to asks[i] goes.
            ids.push_back(id);
            asks.push_back(std::move(*ask));
        }
        if (!asks.empty()) {
            const std::vector<StoreAnswer> answers = keeper.serve(asks);
            for (std::size_t i = 0; i < answers.size(); ++i)
                if (!send_all(keeper_fd, framed(ids[i], store_answer_datagram(answers[i]))))
                    ended = true;
        }
        if (players) {
            // A heartbeat missed is sent again at the next.
            try {
                if (!store->connected()) store->reconnect();
                const std::string others =
                    store->beat(server_id, *players, static_cast<int>(store_players_fresh.count()));
                if (!send_all(keeper_fd, framed(server_message, std::string(others_word) + others)))
                    ended = true;
            } catch (const StoreError&) {
            }
        }
        // Checked only after the asks in hand were served and their answers sent, as far as the
        // channel still took them.
        if (ended) ::_exit(0);
        // Only entries and results change the view; while more asks wait they come first (a
        // class ending together is served in a few batches), the view once they are answered
        // or at the latest after the period.
        for (const StoreAsk& a : asks)
            if (a.kind == StoreAsk::Kind::enter || a.kind == StoreAsk::Kind::record)
                view_stale = true;
        if ((view_stale && !more_waiting(keeper_fd)) || clock::now() >= next_view) {
            keeper.refresh();
            view_stale = false;
            // The period starts anew after every refresh, so a quiet store is still read once a
            // period. That is also how changes made through another server reach the view.
            next_view = clock::now() + store_view_period;
        }
    }
}

}  // namespace

StoreKeeper::~StoreKeeper() {
    stop();
}

// Waits for the store process's first message and gives true only if it is the ready mark.
// Otherwise `why` holds the process's own words, or a general reason if it ended without any.
bool StoreKeeper::start(const std::string& conninfo, const fs::path& view, std::string& why) {
    CompanionEnd end;  // its datagrams room for a class's players, where the system allows it
    std::string first;
    if (!start_companion(
            "the store's process", "quarn-store", keeper_fd, message_limit,
            [&] { keeper_main(conninfo, view); }, end, first, why))
        return false;
    // Taken over before the message is judged, so that stop() below has the descriptor to close.
    pid_ = end.pid;
    fd_ = end.fd;
    if (first != std::string(1, ready_mark)) {
        why = !first.empty() ? first : "the store's process ended before it was ready";
        stop();
        return false;
    }
    return true;
}

void StoreKeeper::run(boost::asio::io_context& io,
                      std::function<bool(PlayerId, const std::string&)> answer,
                      std::function<void(const std::string&)> log) {
    answer_ = std::move(answer);
    log_ = std::move(log);
    // The channel has the descriptor from here on. With fd_ at -1, stop() does not close it as
    // well.
    const int fd = std::exchange(fd_, -1);
    channel_.run(io, fd, message_limit,
                 {[this](std::string_view d) { heard(d); },
                  [this](const std::deque<std::string>& unsent) {
                      if (log_)
                          log_(
                              "the store's process has ended; no game can save until the server "
                              "restarts");
                      // Asks that never left the server are answered as failed at once, so their
                      // games need not wait for the deadline.
                      fail_all(unsent, "the store's process is not there");
                  }});
}

void StoreKeeper::ask(PlayerId id, std::string_view datagram) {
    // Read only to refuse what is no ask and to have the request id for a failure; the datagram
    // itself goes on unchanged. run() must have been called first, as it sets answer_.
    const std::optional<StoreAsk> a = parse_store_ask(datagram);
    if (!a) return;
    if (!channel_.send(framed(id, datagram), waiting_limit)) {
        StoreAnswer failed{a->request, false, "the store's process is not there", 0, 0, 0, {}};
        answer_(id, store_answer_datagram(failed));
    }
}

void StoreKeeper::fail_all(const std::deque<std::string>& asks, const std::string& why) {
    for (const std::string& framed_ask : asks) {
        PlayerId id = 0;
        std::string_view rest;
        if (!unframe(framed_ask, id, rest)) continue;
        // Anything in the queue that is not an ask has no game waiting for it and is passed over.
        if (const std::optional<StoreAsk> a = parse_store_ask(rest))
            answer_(id, store_answer_datagram({a->request, false, why, 0, 0, 0, {}}));
    }
}

void StoreKeeper::heard(std::string_view datagram) {
    PlayerId id = 0;
    std::string_view rest;
    if (!unframe(datagram, id, rest)) return;
    // A game's answer is passed on unread; the game itself matches the request id.
    if (id != server_message)
        answer_(id, std::string(rest));
    else if (rest.substr(0, others_word.size()) == others_word)
        set_others(rest.substr(others_word.size()));
}

void StoreKeeper::set_others(std::string_view players) {
    others_ = std::string(players);
    // Each player is an object that starts with its name; a name's quotes are escaped, so the
    // opening cannot be inside a text.
    others_count_ = 0;
    // For example, [{"name":"A"},{"name":"B"}] counts 2. A player who types the opening as a name
    // adds nothing, since its quotes arrive with backslashes before them.
    constexpr std::string_view opening = "{\"name\":";
    for (std::size_t at = others_.find(opening); at != std::string::npos;
         at = others_.find(opening, at + 1))
        ++others_count_;
}

// Call it after run(): without a running channel the function is kept, but no beat starts. The
// first beat goes out at once, the later ones after each store_beat_period.
void StoreKeeper::beat_with(std::function<std::string()> players) {
    players_ = std::move(players);
    if (!channel_.running()) return;
    beat_ = std::make_shared<boost::asio::steady_timer>(channel_.executor());
    beat();
}

void StoreKeeper::beat() {
    if (!beat_ || !channel_.running()) return;
    // Dropped when the channel is full: the next beat tells the truth.
    channel_.send_or_drop(framed(server_message, std::string(players_word) + players_()));
    beat_->expires_after(store_beat_period);
    // The handler holds the timer, so it lasts until the wait is over even after stop() has let go
    // of it. A cancelled wait comes with an error and starts no further beat.
    beat_->async_wait([this, keep = beat_](boost::system::error_code ec) {
        if (!ec) beat();
    });
}

// May be called again, as by the destructor after a failed start: beat_ is then empty and fd_ is
// -1. Nothing is killed here; the store process ends by itself when it reads the end of its
// channel. fd_ is still open here only if run() has not taken it.
void StoreKeeper::stop() {
    if (beat_) beat_->cancel();
    beat_.reset();
    channel_.stop();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace quarn
