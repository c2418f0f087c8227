/*
 * Runs a child process with a store connection of its own and carries messages between it and the
 * server. In the child, link_main loops: it drains the server's messages into local state,
 * reconnects if the connection broke, then sends the waiting news, publishes the latest page and
 * passes back what the store says. In the server, LiveLink starts the child, holds the raw
 * descriptor until run hands it to the channel, and sends from then on; start must come before
 * run. Both sides share the text forms near the end, so a change to one form must suit its writer
 * and its reader.
 */
#include "serve/live_link.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "live/live_news.hpp"
#include "serve/companion.hpp"
#include "serve/event_log.hpp"
#include "store/store.hpp"

namespace quarn {

namespace {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The link's end of its channel.
constexpr int link_fd = 3;
// Messages queued for the link while its channel is full; past it, dropped.
constexpr std::size_t waiting_limit = 10'000;
// Payloads kept for the store while it is away; past it, the oldest are dropped.
constexpr std::size_t pending_limit = 10'000;
// How often a remote owner's life is checked, and a lost connection tried again.
constexpr auto watch_period = 1s;
constexpr auto reconnect_period = 1s;

// Only an interrupted send is tried again. A short count is a failure, since the reader takes what
// one recv gives as a whole message, and MSG_NOSIGNAL turns a closed peer into an error return
// instead of a signal that would end the process.
bool send_all(int fd, std::string_view bytes) {
    for (;;) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(bytes.size());
    }
}

template <class T>
bool read_number(std::string_view text, T& value) {
    // The number must fill the text: "12" is read, while "", "12x" and a value too large for T are
    // refused.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Whether a payload heard is news for `me`: ours, from another server, to it or to all.
bool for_me(std::string_view payload, const std::string& me) {
    // The first line is enough to learn the sender and the receiver, so the news after it is not
    // parsed here. Without a newline, the whole payload is taken as that line.
    const std::optional<NewsPayload> p = parse_news_payload(payload.substr(0, payload.find('\n')));
    return p && p->from != me && (p->to == me || p->to == every_server);
}

// Leaves only through _exit, so that the forked copy does not run the server's exit handlers or
// write out its buffered output a second time.
[[noreturn]] void link_main(const std::string& conninfo, const std::string& me) {
    std::optional<LiveStore> db;
    try {
        db.emplace(conninfo);
    } catch (const StoreError& e) {
        // Sent bare, without a word before it: start takes a first message other than "ready" as
        // the line that says why it failed.
        send_all(link_fd, e.what());
        ::_exit(1);
    }
    // Once the server has closed its end, tell does nothing. Otherwise its failed send would end
    // the process before the last news and page had reached the store.
    bool ended = false;
    const auto tell = [&ended](const std::string& word, const std::string& body) {
        if (!ended && !send_all(link_fd, link_datagram({word, body}))) ::_exit(0);
    };
    tell("ready", "");
    std::vector<char> buffer(link_message_limit + 1);
    bool owning = false;
    bool broken = false;
    bool shown_due = true;  // a server started mid-drill learns of it at once
    std::string watching;
    std::vector<std::string> pending;
    std::optional<LiveShown> publish;
    auto next_watch = clock::now() + watch_period;
    auto next_try = clock::now();
    for (;;) {
        // poll skips a negative descriptor, so while the connection is broken only the channel or
        // the 250 ms timeout wakes the loop. The timeout also lets the watch and the reconnects
        // come due when nothing arrives.
        pollfd p[2] = {{link_fd, POLLIN, 0}, {broken ? -1 : db->socket(), POLLIN, 0}};
        const int ready = ::poll(p, 2, 250);
        if (ready < 0 && errno != EINTR) ::_exit(1);
        // The server has gone: what it said last (its stop's end, say) is still sent, and the
        // lock goes with this connection.
        for (;;) {
            const ssize_t n = ::recv(link_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            if (n == 0) {
                ended = true;
                break;
            }
            const std::optional<LinkMessage> m =
                parse_link_datagram({buffer.data(), static_cast<std::size_t>(n)});
            if (!m) continue;
            if (m->word == "own") {
                // Stays false when the connection is broken or the attempt throws, so that an
                // "owned" answer goes back in those cases too: the relay's claim stays open until
                // it comes.
                bool got = false;
                try {
                    if (!broken) got = db->try_own();
                } catch (const StoreError& e) {
                    event_log().event(LogPriority::warning, "live drill's lock not taken",
                                      {{"why", e.what()}});
                    broken = !db->connected();
                }
                owning = got;
                tell("owned", got ? "1" : "0");
            } else if (m->word == "free") {
                owning = false;
                try {
                    if (!broken) db->let_go();
                } catch (const StoreError&) {
                    broken = !db->connected();
                }
            } else if (m->word == "notify") {
                if (pending.size() >= pending_limit) pending.erase(pending.begin());
                pending.push_back(m->body);
            } else if (m->word == "publish") {
                // Only the latest page waits: two that arrive in one turn leave the second. A body
                // that cannot be read empties the slot, an earlier page included.
                publish = shown_of(m->body);
            } else if (m->word == "watch") {
                watching = m->body;
                next_watch = clock::now() + watch_period;
            }
        }
        if (broken && clock::now() >= next_try) {
            // Set before the attempt, so that a failed one also waits a full period before the
            // next.
            next_try = clock::now() + reconnect_period;
            try {
                db->reconnect();
                broken = false;
                shown_due = true;
                event_log().event(LogPriority::notice, "live drill's link answers again", {});
                // The lock belonged to the old connection and has to be taken again on the new
                // one. If another server holds it by now, this one is told that it is lost.
                if (owning && !db->try_own()) {
                    owning = false;
                    tell("lost", "");
                }
            } catch (const StoreError&) {
            }
        }
        if (broken) {
            if (ended) ::_exit(0);
            continue;
        }
        try {
            if (!pending.empty()) {
                // The payloads are cleared only after notify returns: if the connection is lost
                // during it, they stay for the turn after the reconnect.
                db->notify(pending);
                pending.clear();
            }
            if (publish) {
                db->publish(*publish);
                publish.reset();
            }
            for (const std::string& payload : db->heard()) {
                // A notice that the row changed carries the name of the server that changed it.
                // Our own is passed over, which saves reading back what was just published.
                const std::string shown_head = std::string(live_shown_word) + "\t";
                if (payload.rfind(shown_head, 0) == 0) {
                    if (payload.substr(shown_head.size()) != me) shown_due = true;
                } else if (for_me(payload, me)) {
                    tell("news", payload);
                }
            }
            const bool check = !watching.empty() && clock::now() >= next_watch;
            if (shown_due || check) {
                shown_due = false;
                const std::optional<LiveShown> s = db->shown();
                tell("shown", s ? shown_text(*s) : "");
                if (check) {
                    next_watch = clock::now() + watch_period;
                    // The owner counts as gone when the row is missing, names another server or is
                    // no longer fresh. The name is then cleared, so this is told once for each
                    // watch.
                    if (!s || s->owner != watching || !s->fresh) {
                        tell("gone", watching);
                        watching.clear();
                    }
                }
            }
        } catch (const StoreError& e) {
            if (!db->connected()) {
                broken = true;
                next_try = clock::now() + reconnect_period;
                // What the others said meanwhile is lost: the row is read again once back.
                event_log().event(LogPriority::warning, "live drill's link lost the store",
                                  {{"why", e.what()}});
            } else {
                event_log().event(LogPriority::warning, "live drill's link: a statement failed",
                                  {{"why", e.what()}});
                // The connection still works, so what was waiting is dropped: if kept, the same
                // statement would be tried again on each turn.
                publish.reset();
                pending.clear();
            }
        }
        if (ended) ::_exit(0);
    }
}

}  // namespace

std::string link_datagram(const LinkMessage& m) {
    return m.word + "\n" + m.body;
}

std::optional<LinkMessage> parse_link_datagram(std::string_view datagram) {
    // Only the first newline divides, so a body may hold more of them or be empty: "own\n" gives
    // the word "own" and no body. The word must have 1 to 16 characters.
    const std::size_t end = datagram.find('\n');
    if (end == std::string_view::npos || end == 0 || end > 16) return std::nullopt;
    return LinkMessage{std::string(datagram.substr(0, end)), std::string(datagram.substr(end + 1))};
}

// "owner\nphase\nstarted\nfresh\nprojector size\n" then the two views, one after the other.
std::string shown_text(const LiveShown& s) {
    return s.owner + "\n" + s.phase + "\n" + std::to_string(s.started) + "\n" +
           (s.fresh ? "1" : "0") + "\n" + std::to_string(s.projector.size()) + "\n" + s.projector +
           s.teacher;
}

// Takes five lines off the front, then cuts the rest by the projector's size: with a size of 3,
// "abcde" gives the projector "abc" and the teacher "de". A size beyond what is left is refused,
// so a cut-off projector view is not taken for a whole one.
std::optional<LiveShown> shown_of(std::string_view text) {
    LiveShown s;
    std::string_view rest = text;
    const auto line = [&rest](std::string_view& out) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;
        out = rest.substr(0, end);
        rest = rest.substr(end + 1);
        return true;
    };
    std::string_view owner, phase, started, fresh, size;
    std::size_t projector_size = 0;
    if (!line(owner) || !line(phase) || !line(started) || !line(fresh) || !line(size) ||
        !valid_server_name(owner) || !read_number(started, s.started) ||
        !read_number(size, projector_size) || projector_size > rest.size() ||
        (fresh != "0" && fresh != "1"))
        return std::nullopt;
    for (const std::string_view known : {"", "starting", "drill", "results", "paused", "over"})
        if (phase == known) s.phase = std::string(phase);
    // An unknown phase left s.phase empty and so differs here. An empty phase is itself valid: it
    // is what an owner publishes when its drill is given back.
    if (s.phase != phase) return std::nullopt;
    s.owner = std::string(owner);
    s.fresh = fresh == "1";
    s.projector = std::string(rest.substr(0, projector_size));
    s.teacher = std::string(rest.substr(projector_size));
    return s;
}

LiveLink::~LiveLink() {
    stop();
}

bool LiveLink::start(const std::string& conninfo, const std::string& name, std::string& why) {
    CompanionEnd end;
    std::string got;
    if (!start_companion(
            "the live drill's link", "quarn-live", link_fd, link_message_limit,
            [&] { link_main(conninfo, name); }, end, got, why))
        return false;
    // Kept before the first message is judged, so that stop can close the descriptor if the link
    // did not become ready.
    pid_ = end.pid;
    fd_ = end.fd;
    if (got != link_datagram({"ready", ""})) {
        why = !got.empty() ? got : "the live drill's link ended before it was ready";
        stop();
        return false;
    }
    return true;
}

void LiveLink::run(boost::asio::io_context& io, std::function<void(const LinkMessage&)> heard,
                   std::function<void(const std::string&)> log) {
    heard_ = std::move(heard);
    log_ = std::move(log);
    // The channel gets the descriptor and fd_ becomes -1, so stop does not close it a second time.
    // The handlers hold `this`, so the object must stay in place while the channel runs.
    const int fd = std::exchange(fd_, -1);
    channel_.run(io, fd, link_message_limit,
                 {[this](std::string_view d) {
                      if (const std::optional<LinkMessage> m = parse_link_datagram(d)) heard_(*m);
                  },
                  [this](const std::deque<std::string>&) {
                      if (log_) log_("the live drill's link has ended");
                  }});
}

bool LiveLink::send(const LinkMessage& m) {
    std::string datagram = link_datagram(m);
    if (datagram.size() > link_message_limit) return false;
    return channel_.send(std::move(datagram), waiting_limit) && !channel_.gone();
}

// May be called again, as the destructor does: fd_ is -1 after the first call. The child reads the
// closed channel as the server's end, finishes its store work and exits.
void LiveLink::stop() {
    channel_.stop();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace quarn
