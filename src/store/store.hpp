// The class's shared state in PostgreSQL, for servers on several machines: the run counter, the
// high-score list and the results, kept with the same rules as their files in a playing folder.
// One Store is one libpq connection; every statement is parameterised.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/high_score_file.hpp"

struct pg_conn;

namespace quarn {

// The schema this program makes and reads. A store of a newer version is refused; an older one
// is upgraded in place, step by step.
inline constexpr int store_schema_version = 3;

// A failure of the store, in one line (libpq's message, or ours): the connection lost, a
// statement refused, a store this program cannot use.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where a connection string leads, for lines and logs: "user@host:port/dbname", never a
// password. The string itself as given when libpq cannot read it.
std::string store_name(const std::string& conninfo);
// Whether the connection string holds a password, which a command line must not.
bool holds_password(const std::string& conninfo);

// A new connection to the store, set as every one of ours is (a keepalive, a lock wait's
// limit); throws StoreError naming the store as `name` when it cannot.
pg_conn* connect_store(const std::string& conninfo, const std::string& name);

// A request id: 1 to 64 letters, digits and '-'. Every write carries one, so that a write
// retried after a lost connection is done once, and answered as the first time.
bool valid_request_id(const std::string& id);

struct ClaimAsk {
    std::string request;
    int count = 1;
};
struct EntryAsk {
    std::string request;
    HighScoreEntry entry;  // name and date as the file keeps them (code page 437)
};
struct ResultAsk {
    std::string request;
    std::string line;  // RESULTS.CSV's record, its line end left off
};

// RESULTS.CSV as a reader last saw it in the store: its records up to `last` (the newest
// record's seq), `count` of them.
struct ResultsView {
    std::string csv;
    long long count = -1;  // none read yet
    long long last = 0;
};

class Store {
  public:
    // Connects and makes the schema ready (made at first use, upgraded when older). Throws
    // StoreError, with the store's name, when it cannot.
    explicit Store(const std::string& conninfo);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& name() const { return name_; }
    // Whether the connection is still good; reconnect() makes a new one (throws StoreError).
    bool connected() const;
    void reconnect();

    // Each ask's counter values, in order, as games in a folder claim them one after another:
    // the stored value L, the value L + 1 handed out, the wrap kept. All asks in one
    // transaction. An ask whose request was done before gets the values it got then.
    std::vector<std::vector<float>> claim(const std::vector<ClaimAsk>& asks);
    // Enters each entry as a game enters its own (after every entry scoring as high), in order,
    // keeping 11 places, all in one transaction; gives each entry's place (past 11: where it
    // would stand), and the list after them in `list` (positions 1 to `n`). An entry whose
    // request was done before is not entered again and gets its first place.
    std::vector<int> enter(const std::vector<EntryAsk>& asks, HighScoreTable& list, int& n);
    // Appends the results' records, each once.
    void record(const std::vector<ResultAsk>& asks);

    // The list as stored, positions 1 to n (a store never written: none). Gives n.
    int load_list(HighScoreTable& list);
    // The last stored counter value (0 when none was ever stored).
    float last_counter();
    // RESULTS.CSV as the file would hold it: the header and every record, CR LF after each.
    std::string results_csv();
    // Brings `view` up to date with the stored results, reading only the records added since
    // it was last brought up to date (the whole again when one came in among those it holds,
    // from another server's transaction that committed late). Gives whether `csv` changed.
    bool read_results(ResultsView& view);

    // The players of the server `server` now (the teacher's JSON array), kept as its heartbeat;
    // gives the players of every other server heard from within `fresh_seconds`, as the
    // elements of one JSON array ("" when none), in their servers' order.
    std::string beat(const std::string& server, const std::string& players, int fresh_seconds);

    // The teacher's actions: a new list (positions 1 to n of `fresh`), the old one kept in
    // quarn_old_lists, whose number it gives (0: there was none); the entry at `place` of the
    // list sorted as the game sorts it removed, when `still_it` says it is the one the teacher
    // saw (false, nothing changed, otherwise). Each is done once for its `request`: asked
    // again, it changes nothing and answers as it did (a removal: true).
    int new_list(const HighScoreTable& fresh, int n, const std::string& request);
    bool remove_entry(int place, const std::function<bool(const HighScoreEntry&)>& still_it,
                      const std::string& request);

    // Whether nothing was ever stored: no list, counter value or result.
    bool empty();
    // TOP.DAT, QDNUM.DAT and RESULTS.CSV of `folder` (those there are) loaded into an empty
    // store, in one transaction; a store that holds anything is refused.
    void import_folder(const std::filesystem::path& folder);
    // The three files written into `folder` (made when missing) exactly as a folder would hold
    // them; a folder that holds any of them already is refused.
    void export_folder(const std::filesystem::path& folder);

  private:
    void connect();
    void prepare_schema();

    std::string conninfo_;
    std::string name_;
    pg_conn* conn_ = nullptr;
};

}  // namespace quarn
