/*
 * Keeps one PostgreSQL session for the live drill's shared state: an advisory lock marks the
 * owner, a single row holds what is shown, and notifications tell listeners of changes. The lock
 * and the LISTEN belong to the session, so connect sets up the one again and forgets the other. A
 * caller can wait on socket and then collect payloads with heard.
 */
#include "store/live_store.hpp"

#include <libpq-fe.h>

#include <charconv>
#include <memory>

#include "store/pg_statements.hpp"
#include "store/store.hpp"

namespace quarn {

namespace {

// The owner's advisory lock: the schema's is (7140293, 1).
constexpr const char* lock_key = "7140293, 2";

using pg::bytea_text, pg::bytes_of, pg::cell, pg::first_line, pg::Result, pg::run;

// A text[] literal of the payloads, each quoted.
std::string text_array(const std::vector<std::string>& items) {
    // The items a"b and c give {"a\"b","c"}; a length above 1 means an item already stands after
    // the brace.
    std::string out = "{";
    for (const std::string& item : items) {
        out += out.size() > 1 ? ",\"" : "\"";
        for (const char c : item) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

}  // namespace

LiveStore::LiveStore(std::string conninfo)
    : conninfo_(std::move(conninfo)), name_(store_name(conninfo_)) {
    connect();
}

LiveStore::~LiveStore() {
    if (conn_) PQfinish(conn_);
}

void LiveStore::connect() {
    // Closing the old session also frees its advisory lock, so ownership must be won again with
    // try_own. The pointer is cleared before connecting, so that a throw leaves nothing to be
    // closed twice.
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    owning_ = false;
    conn_ = connect_store(conninfo_, name_);
    try {
        run(conn_, std::string("LISTEN ") + live_channel);
    } catch (const StoreError&) {
        PQfinish(conn_);
        conn_ = nullptr;
        throw;
    }
    PQsetnonblocking(conn_, 0);
}

bool LiveStore::connected() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

void LiveStore::reconnect() {
    connect();
}

int LiveStore::socket() const {
    return conn_ ? PQsocket(conn_) : -1;
}

bool LiveStore::try_own() {
    // PostgreSQL counts repeated locks within a session; asking again would need a second unlock
    // before another session could own it.
    if (owning_) return true;
    const Result r = run(conn_, std::string("SELECT pg_try_advisory_lock(") + lock_key + ")");
    owning_ = cell(r, 0, 0) == "t";
    return owning_;
}

void LiveStore::let_go() {
    if (!owning_) return;
    owning_ = false;
    run(conn_, std::string("SELECT pg_advisory_unlock(") + lock_key + ")");
}

void LiveStore::notify(const std::vector<std::string>& payloads) {
    if (payloads.empty()) return;
    // One statement sends the whole list, so its notifications are delivered together when it
    // commits.
    run(conn_, std::string("SELECT pg_notify('") + live_channel + "', p) FROM unnest($1::text[]) p",
        {text_array(payloads)});
}

void LiveStore::publish(const LiveShown& s) {
    // The row and its notification share a transaction: listeners hear of the change only once it
    // is committed and can be read.
    run(conn_, "BEGIN");
    try {
        if (s.phase.empty()) {
            // Matching the owner keeps a late clearing from removing a row that another owner has
            // since written.
            run(conn_, "DELETE FROM quarn_live WHERE owner = $1", {s.owner});
        } else {
            run(conn_,
                "INSERT INTO quarn_live (id, owner, phase, started, projector, teacher, seen) "
                "VALUES (1, $1, $2, $3, $4, $5, now()) ON CONFLICT (id) DO UPDATE SET "
                "owner = excluded.owner, phase = excluded.phase, started = excluded.started, "
                "projector = excluded.projector, teacher = excluded.teacher, seen = now()",
                {s.owner, s.phase, std::to_string(s.started), bytea_text(s.projector),
                 bytea_text(s.teacher)});
        }
        run(conn_, std::string("SELECT pg_notify('") + live_channel + "', $1)",
            {std::string(live_shown_word) + "\t" + s.owner});
        run(conn_, "COMMIT");
    } catch (const StoreError&) {
        // The rollback's own result is dropped, so the caller gets the error that caused it.
        if (PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
}

std::optional<LiveShown> LiveStore::shown() {
    // Fresh needs both a recent seen and a held lock. For a lock taken with two keys, pg_locks
    // shows them as classid and objid, with objsubid 2.
    const Result r = run(conn_,
                         std::string("SELECT owner, phase, started, projector, teacher, "
                                     "seen > now() - make_interval(secs => $1) AND EXISTS "
                                     "(SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND "
                                     "granted AND classid = 7140293 AND objid = 2 AND "
                                     "objsubid = 2) FROM quarn_live WHERE id = 1"),
                         {std::to_string(live_owner_fresh_seconds)});
    if (PQntuples(r.get()) != 1) return std::nullopt;
    LiveShown s;
    s.owner = cell(r, 0, 0);
    s.phase = cell(r, 0, 1);
    const std::string started = cell(r, 0, 2);
    std::from_chars(started.data(), started.data() + started.size(), s.started);
    s.projector = bytes_of(cell(r, 0, 3));
    s.teacher = bytes_of(cell(r, 0, 4));
    s.fresh = cell(r, 0, 5) == "t";
    return s;
}

std::vector<std::string> LiveStore::heard() {
    std::vector<std::string> out;
    if (!conn_) return out;
    // Reads what has arrived without waiting. Notifications that came in during other queries are
    // queued by libpq too, and this session also hears its own.
    if (!PQconsumeInput(conn_)) throw StoreError(first_line(PQerrorMessage(conn_)));
    while (PGnotify* n = PQnotifies(conn_)) {
        out.emplace_back(n->extra ? n->extra : "");
        PQfreemem(n);
    }
    return out;
}

}  // namespace quarn
