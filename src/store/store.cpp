/*
 * Keeps the run counter, the high score list, the results and the servers' heartbeats in
 * PostgreSQL, and moves the first three from and to a folder of files. The constructor connects
 * and brings the schema up to date before another method can run. Claims and changes of the list
 * take a table lock, look up whether their request id was answered before, and commit the answer
 * together with the change, so that a repeated request gets its first answer. Reads that need
 * several statements to agree run in one snapshot. All methods share one connection, so one
 * transaction is open at a time.
 */
#include "store/store.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <system_error>

#include "data/fatal_error.hpp"
#include "data/file_bytes.hpp"
#include "data/file_names.hpp"
#include "data/file_replace.hpp"
#include "data/record_file.hpp"
#include "data/results_file.hpp"
#include "data/run_counter.hpp"
#include "store/pg_statements.hpp"

namespace quarn {

namespace {

namespace fs = std::filesystem;

constexpr const char* counter_name = "QDNUM.DAT";

// Version 1, made in one transaction at first use. Names and dates are the file's bytes (code
// page 437), the results' lines the file's bytes too: kept as bytea, so that every byte comes
// back as it went in whatever the database's encoding.
constexpr const char* schema_v1 = R"(
CREATE TABLE quarn_schema (version integer NOT NULL);
INSERT INTO quarn_schema (version) VALUES (1);
CREATE TABLE quarn_counter (seq bigserial PRIMARY KEY, value real NOT NULL);
CREATE TABLE quarn_claims (request text PRIMARY KEY, handed real[] NOT NULL,
                           at timestamptz NOT NULL DEFAULT now());
CREATE TABLE quarn_list (position integer PRIMARY KEY, name bytea NOT NULL, date bytea NOT NULL,
                         score real NOT NULL);
CREATE TABLE quarn_entries (request text PRIMARY KEY, place integer NOT NULL,
                            at timestamptz NOT NULL DEFAULT now());
CREATE TABLE quarn_results (seq bigserial PRIMARY KEY, request text UNIQUE, line bytea NOT NULL,
                            at timestamptz NOT NULL DEFAULT now());
)";

// The steps from each version to the next, in order: upgrades[i] makes version i + 2 of
// version i + 1. Version 2: each server's players, with the time it last told them.
constexpr const char* schema_v2 = R"(
CREATE TABLE quarn_servers (server text PRIMARY KEY, players text NOT NULL,
                            seen timestamptz NOT NULL DEFAULT now());
CREATE TABLE quarn_old_lists (kept integer NOT NULL, position integer NOT NULL,
                              name bytea NOT NULL, date bytea NOT NULL, score real NOT NULL,
                              at timestamptz NOT NULL DEFAULT now(),
                              PRIMARY KEY (kept, position));
)";
// Version 3: the live drill of one server shown by every server (src/store/live_store.hpp),
// one row while a drill is on.
constexpr const char* schema_v3 = R"(
CREATE TABLE quarn_live (id integer PRIMARY KEY CHECK (id = 1), owner text NOT NULL,
                         phase text NOT NULL, started bigint NOT NULL, projector bytea NOT NULL,
                         teacher bytea NOT NULL, seen timestamptz NOT NULL DEFAULT now());
)";
// A new step goes at the end, with store_schema_version raised by one: prepare_schema runs every
// step on a new store, but on an old one indexes this array by version, up to store_schema_version
// - 2.
constexpr std::array<const char*, 2> upgrades{schema_v2, schema_v3};

using pg::bytea_text, pg::bytes_of, pg::cell, pg::first_line, pg::Result, pg::run, pg::run_fixed;

// Rows per statement where many are written at once: far below the protocol's 65 535 parameters.
constexpr std::size_t rows_per_statement = 2000;

// Rolled back unless committed, as long as the connection lives.
class Transaction {
  public:
    explicit Transaction(PGconn* conn, const char* lock = nullptr) : conn_(conn) {
        run_fixed(conn_, "BEGIN");
        open_ = true;
        // Locked before the first query, so that what the caller reads next includes what the
        // lock's last holder committed.
        if (lock) run_fixed(conn_, lock);
    }
    // Uses PQexec directly and drops its result: run_fixed could throw, and a throw from a
    // destructor ends the program. On a dead connection there is nothing to send, as the server
    // rolls back by itself.
    ~Transaction() {
        if (open_ && PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        run_fixed(conn_, "COMMIT");
        // Reached only when COMMIT succeeded; if it throws, the destructor still sends the
        // ROLLBACK.
        open_ = false;
    }

  private:
    // Borrowed from the Store, which closes it; a Transaction must not outlive it or span a
    // reconnect.
    PGconn* conn_;
    bool open_ = false;
};

// The shortest text that reads back as the same float (0.1f gives "0.1"), with the special values
// spelled as PostgreSQL spells them. float_of is the way back.
std::string float_text(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
}

float float_of(const std::string& text) {
    if (text == "NaN") return std::nanf("");
    if (text == "Infinity") return INFINITY;
    if (text == "-Infinity") return -INFINITY;
    float value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12x" parses as 12 but stops short of the end, and is
    // refused rather than cut.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        throw StoreError("the store holds a number this program cannot read: " + text);
    return value;
}

// A text[] of request ids, which valid_request_id keeps to letters, digits and '-'.
std::string id_array(const std::vector<std::string>& ids) {
    std::string out = "{";
    for (const std::string& id : ids) {
        if (!valid_request_id(id)) throw StoreError("not a request id: " + id);
        out += (out.size() > 1 ? "," : "") + id;
    }
    return out + "}";
}

// "($1,$2),($3,$4)" for `rows` rows of `columns` parameters each.
std::string placeholders(std::size_t rows, std::size_t columns) {
    std::string out;
    std::size_t n = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        out += r ? ",(" : "(";
        for (std::size_t c = 0; c < columns; ++c) out += (c ? ",$" : "$") + std::to_string(++n);
        out += ")";
    }
    return out;
}

// Inserts `rows` (each `columns` texts) into `into` ("quarn_list (position, name, ...)"), in
// statements of a bounded size; `tail` follows each ("ON CONFLICT ...").
void insert_rows(PGconn* conn, const std::string& into, std::size_t columns,
                 const std::vector<std::string>& values, const std::string& tail = "") {
    // `values` is flat, row after row, so its size must be a multiple of `columns`. With no values
    // no statement is sent. 4500 rows go as 2000, 2000 and 500; these stand or fall together only
    // inside a transaction of the caller's.
    const std::size_t rows = values.size() / columns;
    for (std::size_t from = 0; from < rows; from += rows_per_statement) {
        const std::size_t count = std::min(rows_per_statement, rows - from);
        const std::vector<std::string> part(
            values.begin() + static_cast<std::ptrdiff_t>(from * columns),
            values.begin() + static_cast<std::ptrdiff_t>((from + count) * columns));
        run(conn, "INSERT INTO " + into + " VALUES " + placeholders(count, columns) + tail, part);
    }
}

// Replaces the whole list by positions 1 to n. Its callers hold quarn_list's lock in a
// transaction: other servers go on reading the old list until the commit, and never see the
// emptied table between the DELETE and the inserts.
void write_list(PGconn* conn, const HighScoreTable& list, int n) {
    run_fixed(conn, "DELETE FROM quarn_list");
    std::vector<std::string> values;
    for (int p = 1; p <= n; ++p) {
        const HighScoreEntry& e = list.at(p);
        values.insert(values.end(), {std::to_string(p), bytea_text(stored_text(e.name)),
                                     bytea_text(stored_text(e.date)), float_text(e.score)});
    }
    insert_rows(conn, "quarn_list (position, name, date, score)", 4, values);
}

int read_list(PGconn* conn, HighScoreTable& list) {
    const Result r = run(conn, "SELECT name, date, score::text FROM quarn_list ORDER BY position");
    const int n = PQntuples(r.get());
    // Padded to at least high_score_positions entries, so that `list` has its usual size even when
    // the table holds fewer rows. Only the first n, the number returned, come from the store.
    list.entries.assign(static_cast<std::size_t>(std::max(n, high_score_positions)), {});
    for (int i = 0; i < n; ++i)
        list.at(i + 1) = {bytes_of(cell(r, i, 0)), bytes_of(cell(r, i, 1)),
                          float_of(cell(r, i, 2))};
    return n;
}

// "{1,2,3}" as the floats it holds.
std::vector<float> floats_of_array(const std::string& text) {
    std::vector<float> out;
    // Starts past the '{', so "{}" gives no floats. In "{1.5,2}" the first item runs from 1 to the
    // comma at 4, the second from 5 to the brace at 6; `at` is then 7, the text's size, and the
    // loop ends.
    std::size_t at = 1;
    while (at < text.size() && text[at] != '}') {
        const std::size_t end = std::min(text.find_first_of(",}", at), text.size());
        std::string item = text.substr(at, end - at);
        if (item.size() >= 2 && item.front() == '"') item = item.substr(1, item.size() - 2);
        out.push_back(float_of(item));
        at = end + 1;
    }
    return out;
}

std::string float_array(const std::vector<float>& values) {
    std::string out = "{";
    for (const float v : values) out += (out.size() > 1 ? "," : "") + float_text(v);
    return out + "}";
}

// RESULTS.CSV's records, the header's line left out: each ends at a CR LF (or LF) outside
// quotes, and is kept without it.
std::vector<std::string> csv_records(const std::string& csv) {
    std::vector<std::string> records;
    std::string record;
    bool quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        // A doubled quote inside a quoted field flips this twice and so leaves it as it was; a
        // line end after it still belongs to the field.
        if (c == '"') quoted = !quoted;
        // A CR with no LF after it is no line end and stays in the record.
        if (!quoted && (c == '\n' || (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n'))) {
            if (c == '\r') ++i;
            records.push_back(std::move(record));
            record.clear();
            continue;
        }
        record += c;
    }
    // A last record without a line end counts too.
    if (!record.empty()) records.push_back(std::move(record));
    if (!records.empty()) records.erase(records.begin());  // the header
    return records;
}

}  // namespace

// One to 64 ASCII characters, tested by range so that the locale has no say. id_array writes ids
// into an array literal without quotes: letting a comma, a brace or a quote through here would
// change what that literal holds.
bool valid_request_id(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

namespace {

// The options are one array that ends at a null keyword; libpq frees it as a whole.
struct OptionsDeleter {
    void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};

// Null when libpq cannot read the string. libpq allocates the error's text, so it is freed here,
// unread; the callers give their own answer for a null.
std::unique_ptr<PQconninfoOption, OptionsDeleter> parsed(const std::string& conninfo) {
    char* err = nullptr;
    std::unique_ptr<PQconninfoOption, OptionsDeleter> options(
        PQconninfoParse(conninfo.c_str(), &err));
    PQfreemem(err);
    return options;
}

// quarn_entries holds every write of the list by its request: a game's entry with its place,
// and the teacher's actions, a new list with its old one's number, a removal with its place.
// What a request's write gave, if it was done.
std::optional<int> list_write_done(PGconn* conn, const std::string& request) {
    if (!valid_request_id(request)) throw StoreError("not a request id: " + request);
    // Ask only once the list's lock is held: two servers sent the same request could otherwise
    // both find nothing and both write.
    const Result r = run(conn, "SELECT place FROM quarn_entries WHERE request = $1", {request});
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return std::stoi(cell(r, 0, 0));
}

// Belongs in the same transaction as the write it notes, so that neither is kept without the
// other. It is a plain INSERT: a request noted already breaks the primary key and throws, which is
// why list_write_done comes first.
void note_list_write(PGconn* conn, const std::string& request, int outcome) {
    run(conn, "INSERT INTO quarn_entries (request, place) VALUES ($1, $2)",
        {request, std::to_string(outcome)});
}

}  // namespace

// Sees a password written in the string itself, in either of libpq's forms (key=value or URI). One
// that libpq would take from the environment or a password file does not count, nor does an empty
// one. An unreadable string gives false.
bool holds_password(const std::string& conninfo) {
    const auto options = parsed(conninfo);
    if (!options) return false;
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val && *o->val) return true;
    return false;
}

std::string store_name(const std::string& conninfo) {
    const auto options = parsed(conninfo);
    if (!options) return "(a connection string libpq cannot read)";
    std::string user, host, port, dbname, service;
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
        const std::string_view k = o->keyword;
        const std::string v = o->val ? o->val : "";
        if (k == "user") user = v;
        // Whichever of host and hostaddr comes first with a value is the one shown.
        if (k == "host" && host.empty()) host = v;
        if (k == "hostaddr" && host.empty()) host = v;
        if (k == "port") port = v;
        if (k == "dbname") dbname = v;
        if (k == "service") service = v;
    }
    // For messages, so the password is left out. "user=drill host=db port=5433 dbname=quarn" gives
    // "drill@db:5433/quarn". Only what the string says is shown: a database name left to libpq's
    // defaults leaves nothing after the slash.
    std::string name = user.empty() ? "" : user + "@";
    name += host.empty() ? "localhost" : host;
    if (!port.empty()) name += ":" + port;
    name += "/" + dbname;
    if (!service.empty()) name += " (service " + service + ")";
    return name;
}

Store::Store(const std::string& conninfo) : conninfo_(conninfo), name_(store_name(conninfo)) {
    // No destructor runs for a Store that fails here: its connection is let go first.
    const auto let_go = [this] {
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
    };
    try {
        connect();
    } catch (const StoreError&) {
        let_go();
        // Passed on as it is, since connect_store's messages name the store already; those of
        // prepare_schema do not, and get the name added below.
        throw;
    }
    try {
        prepare_schema();
    } catch (const StoreError& e) {
        let_go();
        throw StoreError("the store " + name_ + " cannot be used: " + e.what());
    }
}

Store::~Store() {
    if (conn_) PQfinish(conn_);
}

bool Store::connected() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

void Store::connect() {
    if (conn_) PQfinish(conn_);
    // Cleared before connect_store, which may throw: the destructor or the next connect would
    // otherwise finish the old connection a second time.
    conn_ = nullptr;
    conn_ = connect_store(conninfo_, name_);
}

// Gives a connection the caller owns and must end with PQfinish. What a session needs is set here,
// so that a reconnect gets it as well.
pg_conn* connect_store(const std::string& conninfo, const std::string& name) {
    // Ours first: whatever the connection string says wins over them.
    // A store on another machine that goes away without a word (its network cut) is noticed
    // within seconds rather than the system's two hours.
    const std::array<const char*, 8> keywords = {
        "application_name", "connect_timeout",  "keepalives_idle", "keepalives_interval",
        "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    // tcp_user_timeout is in milliseconds, the other times in seconds. A silent link is probed
    // after 5 s, then every 2 s, and given up when 3 probes go unanswered: about 5 + 3 * 2 = 11 s.
    const std::array<const char*, 8> values = {"quarn-drill",    "10",   "5", "2", "3", "10000",
                                               conninfo.c_str(), nullptr};
    // The 1 lets libpq expand "dbname" as a whole connection string. A later setting replaces an
    // earlier one, so "dbname" has to stay last for the string to win.
    PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (!conn) throw StoreError("cannot reach the store " + name + ": out of memory");
    try {
        if (PQstatus(conn) != CONNECTION_OK)
            throw StoreError("cannot reach the store " + name + ": " +
                             first_line(PQerrorMessage(conn)));
        // A lock held by a stuck server fails a write after as long as a file's lock would.
        run_fixed(conn, "SET lock_timeout = '10s'");
    } catch (const StoreError&) {
        // A connection that failed needs PQfinish as well. The error's text was copied into the
        // exception before, as it belongs to the connection.
        PQfinish(conn);
        throw;
    }
    return conn;
}

// The schema is not looked at again: the constructor has settled that. When this throws, no
// connection is left and connected() is false until a later call succeeds.
void Store::reconnect() {
    connect();
}

void Store::prepare_schema() {
    // PostgreSQL's CREATE TABLE is transactional: a step that fails takes the earlier ones back
    // with it, and the store keeps the version it had.
    Transaction t(conn_);
    // Two servers starting together on a new store make the schema once.
    run_fixed(conn_, "SELECT pg_advisory_xact_lock(7140293, 1)");
    const Result exists = run(conn_, "SELECT to_regclass('quarn_schema') IS NOT NULL");
    if (cell(exists, 0, 0) != "t") {
        run_fixed(conn_, schema_v1);
        // schema_v1 notes version 1; the steps then run on top of it just as on an old store, so
        // that new and upgraded stores end up with the same tables.
        for (const char* step : upgrades) run_fixed(conn_, step);
        run(conn_, "UPDATE quarn_schema SET version = $1", {std::to_string(store_schema_version)});
        t.commit();
        return;
    }
    const Result v = run(conn_, "SELECT max(version) FROM quarn_schema");
    const std::string text = cell(v, 0, 0);
    int version = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), version);
    // An empty quarn_schema gives a NULL maximum, read as "", which from_chars refuses.
    if (r.ec != std::errc() || version < 1)
        throw StoreError("its table quarn_schema holds no version");
    if (version > store_schema_version)
        throw StoreError("the store's schema is version " + std::to_string(version) +
                         ", newer than this program's " + std::to_string(store_schema_version) +
                         "; use a newer quarn-drill");
    // From version 1, the first turn runs upgrades[0] and notes version 2, the next runs
    // upgrades[1] and notes 3. A store that is up to date skips the loop.
    for (int from = version; from < store_schema_version; ++from) {
        run_fixed(conn_, upgrades[static_cast<std::size_t>(from - 1)]);
        run(conn_, "UPDATE quarn_schema SET version = $1", {std::to_string(from + 1)});
    }
    t.commit();
}

// Gives the counter's next values, one vector for each ask in the order asked. A request answered
// before gets the values it got then, whatever count it names now, and the counter does not move
// for it.
std::vector<std::vector<float>> Store::claim(const std::vector<ClaimAsk>& asks) {
    std::vector<std::vector<float>> out(asks.size());
    if (asks.empty()) return out;
    // One claimer at a time across every server; readers are not held.
    Transaction t(conn_, "LOCK TABLE quarn_counter IN EXCLUSIVE MODE");
    std::vector<std::string> ids;
    for (const ClaimAsk& a : asks) ids.push_back(a.request);
    const Result done =
        run(conn_, "SELECT request, handed::text FROM quarn_claims WHERE request = ANY($1::text[])",
            {id_array(ids)});
    std::vector<bool> answered(asks.size(), false);
    for (int row = 0; row < PQntuples(done.get()); ++row) {
        const std::string id = cell(done, row, 0);
        for (std::size_t i = 0; i < asks.size(); ++i)
            if (asks[i].request == id && !answered[i]) {
                out[i] = floats_of_array(cell(done, row, 1));
                answered[i] = true;
            }
    }
    // An empty counter starts from 0, as last_counter reports it.
    float last = 0;
    const Result l = run(conn_, "SELECT value::text FROM quarn_counter ORDER BY seq DESC LIMIT 1");
    if (PQntuples(l.get()) == 1) last = float_of(cell(l, 0, 0));
    std::vector<std::string> stored, claims;
    for (std::size_t i = 0; i < asks.size(); ++i) {
        if (answered[i]) continue;
        // The same request twice in one batch is answered once.
        bool twice = false;
        for (std::size_t j = 0; j < i; ++j)
            if (asks[j].request == asks[i].request) {
                out[i] = out[j];
                twice = true;
            }
        if (twice) continue;
        // A count of zero or less hands out nothing, yet the claim is still noted, with "{}".
        for (int k = 0; k < std::max(asks[i].count, 0); ++k) {
            const float handed = next_run_counter(last);
            // The next value follows from the stored form, not from the handed one. Both are kept:
            // quarn_counter holds the stored values to go on from, quarn_claims the handed ones to
            // repeat.
            last = stored_run_counter(handed);
            out[i].push_back(handed);
            stored.push_back(float_text(last));
        }
        claims.insert(claims.end(), {asks[i].request, float_array(out[i])});
    }
    // Inserted in the order handed out, so that the highest seq is the value the next claim goes
    // on from.
    if (!stored.empty()) insert_rows(conn_, "quarn_counter (value)", 1, stored);
    if (!claims.empty()) insert_rows(conn_, "quarn_claims (request, handed)", 2, claims);
    // Values leave this method only after the commit. When something throws before it, nothing was
    // used up and the same requests can be sent again.
    t.commit();
    return out;
}

// Enters a batch of games and gives their places in the order asked. `list` and `n` are filled as
// well, even for an empty batch, so the caller has the list that goes with the places.
std::vector<int> Store::enter(const std::vector<EntryAsk>& asks, HighScoreTable& list, int& n) {
    std::vector<int> places(asks.size(), 0);
    Transaction t(conn_, "LOCK TABLE quarn_list IN EXCLUSIVE MODE");
    std::vector<std::string> ids;
    for (const EntryAsk& a : asks) ids.push_back(a.request);
    std::vector<bool> answered(asks.size(), false);
    if (!asks.empty()) {
        const Result done =
            run(conn_, "SELECT request, place FROM quarn_entries WHERE request = ANY($1::text[])",
                {id_array(ids)});
        for (int row = 0; row < PQntuples(done.get()); ++row)
            for (std::size_t i = 0; i < asks.size(); ++i)
                if (asks[i].request == cell(done, row, 0)) {
                    places[i] = std::stoi(cell(done, row, 1));
                    answered[i] = true;
                }
    }
    n = read_list(conn_, list);
    // The entries of this batch, by their index: their places move as later ones come in.
    std::vector<std::size_t> fresh;
    for (std::size_t i = 0; i < asks.size(); ++i) {
        if (answered[i]) continue;
        HighScoreEntry e = asks[i].entry;
        e.name = stored_text(e.name);
        e.date = stored_text(e.date);
        const int place = enter_high_score(list, n, e);
        // An entry coming in at or above an earlier one pushes it down: if the first got place 3
        // and the second comes in at 2, the first is now at 4. Places answered from the store stay
        // as first given.
        for (const std::size_t j : fresh)
            if (places[j] >= place) ++places[j];
        places[i] = place;
        fresh.push_back(i);
        // The same request twice in one batch is entered once.
        for (std::size_t j = i; j < asks.size(); ++j)
            if (asks[j].request == asks[i].request) answered[j] = true;
        // Kept as the file keeps it after each game: positions 1 to 11.
        n = high_scores_kept;
    }
    // Done after all entries are in, so that a repeated request gets its first ask's final place
    // and not one that moved since.
    for (std::size_t j = 0; j < asks.size(); ++j)
        for (std::size_t i = 0; i < j; ++i)
            if (asks[j].request == asks[i].request) places[j] = places[i];
    // When every ask was answered before, the list is left unwritten.
    if (!fresh.empty()) {
        write_list(conn_, list, n);
        std::vector<std::string> rows;
        // The places noted are those after the whole batch, the same as returned.
        for (const std::size_t i : fresh)
            rows.insert(rows.end(), {asks[i].request, std::to_string(places[i])});
        insert_rows(conn_, "quarn_entries (request, place)", 2, rows);
    }
    t.commit();
    return places;
}

// Every id is checked before the first insert, so a bad one keeps the whole batch out. No lock or
// transaction is needed: if a later statement fails, the batch can be sent again, and the lines
// already in are skipped by their request.
void Store::record(const std::vector<ResultAsk>& asks) {
    std::vector<std::string> rows;
    for (const ResultAsk& a : asks) {
        if (!valid_request_id(a.request)) throw StoreError("not a request id: " + a.request);
        rows.insert(rows.end(), {a.request, bytea_text(a.line)});
    }
    if (rows.empty()) return;
    insert_rows(conn_, "quarn_results (request, line)", 2, rows,
                " ON CONFLICT (request) DO NOTHING");
}

// Takes no lock: a single SELECT sees one committed list, whole, even while another server
// replaces it.
int Store::load_list(HighScoreTable& list) {
    return read_list(conn_, list);
}

float Store::last_counter() {
    const Result l = run(conn_, "SELECT value::text FROM quarn_counter ORDER BY seq DESC LIMIT 1");
    return PQntuples(l.get()) == 1 ? float_of(cell(l, 0, 0)) : 0;
}

// Opens no transaction of its own, so that export_folder can call it inside its snapshot. Each
// line gets back the CR LF it is kept without.
std::string Store::results_csv() {
    const Result r = run(conn_, "SELECT line FROM quarn_results ORDER BY seq");
    std::string csv = std::string(results_header) + "\r\n";
    for (int i = 0; i < PQntuples(r.get()); ++i) csv += bytes_of(cell(r, i, 0)) + "\r\n";
    return csv;
}

// Brings `view` up to date and says whether it changed, reading only the new records where it can.
bool Store::read_results(ResultsView& view) {
    // One snapshot for the count and the records, so that a record missed is known by it.
    Transaction t(conn_);
    // PostgreSQL takes this only before the transaction's first query.
    run_fixed(conn_, "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    const Result c = run(conn_, "SELECT count(*), coalesce(max(seq), 0) FROM quarn_results");
    const long long count = std::stoll(cell(c, 0, 0)), last = std::stoll(cell(c, 0, 1));
    // Nothing new: the read-only transaction is rolled back on the way out, which loses nothing.
    if (count == view.count && last == view.last) return false;
    // Seqs are handed out at insert, so a record below `last` may commit after it was read.
    const bool whole = view.count < 0;
    Result r = run(conn_, "SELECT line FROM quarn_results WHERE seq > $1 ORDER BY seq",
                   {std::to_string(whole ? 0 : view.last)});
    std::string csv = whole ? std::string(results_header) + "\r\n" : view.csv;
    // Say the view holds 10 records up to seq 12, and then 13 and a late 11 commit. The count is
    // 12, but only one row lies past 12, and 10 + 1 is not 12: all are read again, which puts 11
    // in its place.
    if (!whole && view.count + PQntuples(r.get()) != count) {
        r = run(conn_, "SELECT line FROM quarn_results ORDER BY seq");
        csv = std::string(results_header) + "\r\n";
    }
    for (int i = 0; i < PQntuples(r.get()); ++i) csv += bytes_of(cell(r, i, 0)) + "\r\n";
    t.commit();
    // The view changes only once all reads have succeeded; a throw leaves it as it was.
    view.csv = std::move(csv);
    view.count = count;
    view.last = last;
    return true;
}

// Tells the store this server's players and gives back those of the others heard from within
// `fresh_seconds`. All times are the database's now(), so the servers' own clocks need not agree.
std::string Store::beat(const std::string& server, const std::string& players, int fresh_seconds) {
    run(conn_,
        "INSERT INTO quarn_servers (server, players, seen) VALUES ($1, $2, now()) "
        "ON CONFLICT (server) DO UPDATE SET players = excluded.players, seen = now()",
        {server, players});
    // A server gone for a minute is forgotten.
    run_fixed(conn_, "DELETE FROM quarn_servers WHERE seen < now() - interval '1 minute'");
    const Result r = run(conn_,
                         "SELECT players FROM quarn_servers WHERE server <> $1 AND "
                         "seen > now() - make_interval(secs => $2) ORDER BY server",
                         {server, std::to_string(fresh_seconds)});
    std::string out;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        std::string array = cell(r, i, 0);
        // The brackets come off so that the arrays can be joined: "[a,b]" and "[c]" give "a,b,c",
        // for the caller to enclose. Text without brackets is passed over, and an empty array adds
        // no comma.
        if (array.size() < 2 || array.front() != '[' || array.back() != ']') continue;
        array = array.substr(1, array.size() - 2);
        if (array.empty()) continue;
        out += (out.empty() ? "" : ",") + array;
    }
    return out;
}

// Puts `fresh` in the list's place and returns the number the old one is kept under, or 0 when
// there was none to keep.
int Store::new_list(const HighScoreTable& fresh, int n, const std::string& request) {
    // quarn_old_lists is locked too, as two servers reading the same maximum would take the same
    // number.
    Transaction t(conn_, "LOCK TABLE quarn_list, quarn_old_lists IN EXCLUSIVE MODE");
    if (const std::optional<int> done = list_write_done(conn_, request)) return *done;
    HighScoreTable old;
    const int m = read_list(conn_, old);
    int kept = 0;
    if (m > 0) {
        // Numbers start at 1, which leaves 0 free to mean that nothing was kept.
        const Result r = run(conn_, "SELECT coalesce(max(kept), 0) + 1 FROM quarn_old_lists");
        kept = std::stoi(cell(r, 0, 0));
        std::vector<std::string> rows;
        for (int p = 1; p <= m; ++p)
            rows.insert(rows.end(),
                        {std::to_string(kept), std::to_string(p), bytea_text(old.at(p).name),
                         bytea_text(old.at(p).date), float_text(old.at(p).score)});
        insert_rows(conn_, "quarn_old_lists (kept, position, name, date, score)", 5, rows);
    }
    write_list(conn_, fresh, n);
    note_list_write(conn_, request, kept);
    t.commit();
    return kept;
}

bool Store::remove_entry(int place, const std::function<bool(const HighScoreEntry&)>& still_it,
                         const std::string& request) {
    Transaction t(conn_, "LOCK TABLE quarn_list IN EXCLUSIVE MODE");
    // Removed by this same request before: looking at the place again could take the entry that
    // moved up into it.
    if (list_write_done(conn_, request)) return true;
    HighScoreTable list;
    const int n = read_list(conn_, list);
    // `place` counts in sorted order, so the list is sorted before it is used as an index.
    sort_high_scores(list, n);
    // Others may have changed the list since the caller saw it, so `still_it` confirms the entry
    // under the lock. A false writes and notes nothing, and the request can be tried again.
    if (place < 1 || place > n || !still_it(list.at(place))) return false;
    list.entries.erase(list.entries.begin() + (place - 1));
    // Erasing made the list one shorter; it is filled up again to at least high_score_positions.
    list.entries.resize(std::max<std::size_t>(list.entries.size(), high_score_positions));
    write_list(conn_, list, n - 1);
    note_list_write(conn_, request, place);
    t.commit();
    return true;
}

// Looks at the three tables import_folder fills; claims, noted requests, old lists and heartbeats
// do not count.
bool Store::empty() {
    const Result r = run(conn_,
                         "SELECT NOT (EXISTS (SELECT 1 FROM quarn_list) OR "
                         "EXISTS (SELECT 1 FROM quarn_counter) OR "
                         "EXISTS (SELECT 1 FROM quarn_results))");
    return cell(r, 0, 0) == "t";
}

void Store::import_folder(const fs::path& folder) {
    // Read whole before anything is written: a file that cannot be read fails the import.
    HighScoreTable list;
    const int n = load_high_scores_if_any(list, folder, high_score_file);
    std::vector<std::string> counter;
    {
        RecordReader in(data_file(folder, counter_name), true);
        while (!in.at_end()) counter.push_back(float_text(in.read_number()));
        in.close();
    }
    const std::optional<std::string> csv =
        read_data_file(data_file(folder, results_file), "reading RESULTS.CSV", true);
    Transaction t(conn_, "LOCK TABLE quarn_counter, quarn_list, quarn_results IN EXCLUSIVE MODE");
    // Asked under the locks, so that no other server can write between this check and the inserts.
    if (!empty())
        throw StoreError("the store " + name_ +
                         " already holds a list, a counter or results; import only into a new "
                         "store");
    write_list(conn_, list, n);
    insert_rows(conn_, "quarn_counter (value)", 1, counter);
    std::vector<std::string> rows;
    if (csv)
        for (const std::string& record : csv_records(*csv)) rows.push_back(bytea_text(record));
    // These rows have no request id. UNIQUE lets any number of NULLs stand side by side.
    insert_rows(conn_, "quarn_results (line)", 1, rows);
    t.commit();
}

void Store::export_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // All three names are checked before anything is written. symlink_status does not follow
    // links, so a link to nothing counts as being there too.
    for (const std::string_view name :
         {high_score_file, std::string_view(counter_name), results_file})
        if (fs::exists(fs::symlink_status(data_file(folder, name), ec)))
            throw StoreError((folder / name).string() +
                             " is there already; export into a folder without the files");
    // One snapshot of all three, as other servers go on writing.
    Transaction t(conn_);
    run_fixed(conn_, "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    HighScoreTable list;
    const int n = read_list(conn_, list);
    std::string top;
    for (int p = 1; p <= n; ++p) {
        const HighScoreEntry& e = list.at(p);
        top += encode_record({e.name, e.date, e.score});
    }
    std::string counter;
    const Result c = run(conn_, "SELECT value::text FROM quarn_counter ORDER BY seq");
    for (int i = 0; i < PQntuples(c.get()); ++i)
        counter += encode_record({float_of(cell(c, i, 0))});
    const std::string csv = results_csv();
    // Everything is in memory by now, so the snapshot is let go before the slower work on the
    // disk, and a failed read leaves no file behind.
    t.commit();
    replace_data_file(folder / std::string(high_score_file), top, "writing TOP.DAT");
    replace_data_file(folder / counter_name, counter, "writing QDNUM.DAT");
    replace_data_file(folder / std::string(results_file), csv, "writing RESULTS.CSV");
}

}  // namespace quarn
