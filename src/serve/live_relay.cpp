/*
 * Lets several servers share one live drill: one owns it and runs it in its LiveHost, while the
 * others follow, sending their players' joins, answers and departures to it and its calls to their
 * own games. An owner goes from claim to the link's "owned", then publishes on a timer until the
 * host is idle, and releases. A follower starts at an announcement or a fresh row and stops at the
 * end's news, a missing row or the owner's loss. Outgoing news collects in the outbox until flush.
 * Remote players have ids made here, kept in two maps that must change together.
 */
#include "serve/live_relay.hpp"

#include <boost/asio/post.hpp>

#include "game/classroom.hpp"
#include "live/live_calls.hpp"
#include "serve/live_view.hpp"

namespace quarn {

// Replaces the number after the first countdown member: 12 becomes 3 when `countdown` is 3, and
// the rest of the text stays as it was. A text without the member comes back unchanged.
std::string with_countdown(std::string json, int countdown) {
    constexpr std::string_view member = "\"countdown\":";
    const std::size_t at = json.find(member);
    if (at == std::string::npos) return json;
    const std::size_t from = at + member.size();
    std::size_t to = from;
    while (to < json.size() && (json[to] == '-' || (json[to] >= '0' && json[to] <= '9'))) ++to;
    return json.replace(from, to - from, std::to_string(countdown));
}

LiveRelay::LiveRelay(boost::asio::io_context& io, LiveHost& host, std::string me, Hooks hooks)
    : io_(io),
      host_(host),
      me_(std::move(me)),
      hooks_(std::move(hooks)),
      publisher_(io),
      beater_(io) {}

// --- the owner's side ---

void LiveRelay::claim(std::function<void(const std::string&)> done) {
    if (claimed_) return done("A live drill is under way; end it first.");
    // Kept until the link answers "owned", which may be much later on the event loop. While it is
    // set, a second claim is refused.
    claimed_ = std::move(done);
    if (!hooks_.link({"own", ""})) {
        claimed_ = nullptr;
        hooks_.log("live drill: the store's link is not there");
        done("The class's store cannot be reached; try again.");
    }
}

void LiveRelay::release() {
    if (!owning_) return;
    // Cleared first, so that a publish that still runs returns at once instead of putting the
    // drill's row back.
    owning_ = false;
    publisher_.cancel();
    // The empty phase says that no drill is on: a server that reads this row does not begin to
    // follow.
    published_ = LiveShown{me_, "", 0, {}, {}, false};
    hooks_.link({"publish", shown_text(published_)});
    tell(std::string(every_server), {LiveNews::Kind::end, 0, {}});
    flush();
    hooks_.link({"free", ""});
    remote_ids_.clear();
    remote_of_.clear();
    heard_from_.clear();
    gathered_.clear();
}

// Two servers may both have a player 5, so the host knows each by an id made from the server and
// its local number together. The same pair keeps its id until it is forgotten; 0 means that there
// is no room for another.
PlayerId LiveRelay::remote_id(const std::string& server, PlayerId local) {
    const auto known = remote_ids_.find({server, local});
    if (known != remote_ids_.end()) return known->second;
    if (remote_ids_.size() >= remote_player_limit) return 0;
    const PlayerId id = next_remote_++;
    remote_ids_[{server, local}] = id;
    remote_of_[id] = {server, local};
    return id;
}

// A game that left: should it come back it joins as a new page does (its name takes its place
// and total back), under a new id.
void LiveRelay::forget(const std::string& server, PlayerId local) {
    const auto known = remote_ids_.find({server, local});
    if (known == remote_ids_.end()) return;
    // Goes first because it needs the id held in the entry that the next line erases.
    remote_of_.erase(known->second);
    remote_ids_.erase(known);
}

// Players of a server unheard for live_follower_fresh leave the drill. Any news from a server
// renews its time, and its beats do so when its players are quiet.
void LiveRelay::drop_silent_servers() {
    const LiveTime now = live_now();
    for (auto it = heard_from_.begin(); it != heard_from_.end();) {
        if (now - it->second < live_follower_fresh) {
            ++it;
            continue;
        }
        // Copied, since the erase on the next line destroys the key it comes from.
        const std::string server = it->first;
        it = heard_from_.erase(it);
        hooks_.log("live drill: server " + server + " is not heard from; its players leave");
        // The numbers are gathered first because forget erases from the map being walked.
        std::vector<PlayerId> locals;
        for (const auto& [key, id] : remote_ids_)
            if (key.first == server) locals.push_back(key.second);
        for (const PlayerId local : locals) {
            // The host is told while the id is still known; after forget, this lookup would make a
            // new entry with id 0.
            host_.gone(remote_ids_[{server, local}]);
            forget(server, local);
        }
    }
}

bool LiveRelay::call_remote(PlayerId id, const std::string& datagram) {
    const auto where = remote_of_.find(id);
    if (where == remote_of_.end()) return false;
    // Monotonic clocks differ between machines, so a call's times travel as wall time and the
    // follower moves them back by its own offset. With offsets of 1000 here and 400 there, a time
    // of 50 travels as 1050 and is read as 650.
    const std::optional<std::string> moved = call_moved(datagram, wall_offset());
    if (!moved) return false;
    tell(where->second.first, {LiveNews::Kind::call, where->second.second, *moved});
    return true;
}

std::vector<LiveHost::Game> LiveRelay::gathered() {
    return std::exchange(gathered_, {});
}

void LiveRelay::own_news(const std::string& from, const LiveNews& n) {
    heard_from_[from] = live_now();
    if (n.kind == LiveNews::Kind::beat) return;
    if (n.kind == LiveNews::Kind::act) {
        if (n.text == "pause") host_.pause();
        if (n.text == "skip") host_.skip();
        if (n.text == "end") host_.end();
        return;
    }
    // Only a join may make an id. Other news about a player not known here gets 0 and is dropped,
    // so a late answer does not bring back someone who left.
    const PlayerId id = n.kind == LiveNews::Kind::join ? remote_id(from, n.player) : [&] {
        const auto known = remote_ids_.find({from, n.player});
        return known == remote_ids_.end() ? PlayerId{0} : known->second;
    }();
    if (id == 0) return;
    switch (n.kind) {
        case LiveNews::Kind::join:
            // While the host is neither idle nor running, as when a start still reads its verses,
            // joins are kept for gathered() to hand over. The news carries no screen: the title
            // stands in, since a follower sends a join only from a screen that may take part.
            if (!host_.idle() && !host_.running()) {
                if (gathered_.size() < remote_player_limit)
                    gathered_.push_back({id, n.text, std::string(status_screens::title)});
            } else {
                host_.status({id, n.text, std::string(status_screens::title)});
            }
            break;
        case LiveNews::Kind::answer:
            if (const std::optional<LiveAnswer> a = parse_answer(n.text)) host_.answer(id, *a);
            break;
        case LiveNews::Kind::gone:
            host_.gone(id);
            forget(from, n.player);
            break;
        default:
            break;
    }
}

// Runs itself again by the timer for as long as this server owns the drill. The phase stays
// "starting" while the host has no state yet but is not idle.
void LiveRelay::publish() {
    if (!owning_) return;
    LiveShown now{me_, "starting", 0, host_.projector_json(), host_.teacher_json(), true};
    if (const LiveDrill* live = host_.state()) {
        now.phase = live_phase_name(live->phase);
        now.started = wall_of(live->started, wall_offset()).count();
    } else if (host_.idle()) {
        // Given back (the teacher's end, or its time over): the lock goes with it.
        return release();
    }
    drop_silent_servers();
    const LiveTime at = live_now();
    // The wall clock's start moves by the offset's jitter: compared without it.
    LiveShown compared = now;
    compared.started = published_.started;
    // An unchanged row is still sent once live_publish_beat has passed, because followers take an
    // owner whose row is no longer fresh for gone.
    if (!(compared == published_) || at - published_at_ >= live_publish_beat) {
        published_ = now;
        published_at_ = at;
        hooks_.link({"publish", shown_text(now)});
    }
    // Setting the timer cancels a wait already pending, so a direct call to publish does not leave
    // two chains running.
    publisher_.expires_after(live_publish_period);
    publisher_.async_wait([this](boost::system::error_code ec) {
        if (!ec) publish();
    });
}

// --- the follower's side ---

void LiveRelay::follow(const std::string& owner) {
    // Starts afresh even when the same owner was followed before: old players and pages are
    // dropped, and the local games that may take part are sent as new joins.
    following_ = owner;
    joined_.clear();
    shown_.reset();
    hooks_.link({"watch", owner});
    for (const LiveHost::Game& g : hooks_.games())
        if (may_take_part(g.screen)) {
            joined_[g.id];
            tell(owner, {LiveNews::Kind::join, g.id, g.name});
        }
    flush();
    hooks_.log("live drill of server " + owner + " followed");
    beat();
}

void LiveRelay::beat() {
    // The earlier wait ends with an error and does not call beat again, so there is one chain of
    // beats. It stops by itself once nobody is followed.
    beater_.cancel();
    if (!following_) return;
    tell(*following_, {LiveNews::Kind::beat, 0, {}});
    beater_.expires_after(live_follower_beat);
    beater_.async_wait([this](boost::system::error_code ec) {
        if (!ec) beat();
    });
}

void LiveRelay::unfollow(bool end_games) {
    if (end_games)
        for (auto& [id, f] : joined_) {
            // A game that was never called has no drill screen to leave, and one that had its
            // "over" call is already done. The others get a stop, then an end made from the last
            // standings they were sent, or with zeros if none came.
            if (f.over || !f.called) continue;
            hooks_.send(id, call_datagram({LiveCall::Kind::stop, f.drill, 0, {}, {}, 0, 0, 0, {}}));
            LiveCall over{LiveCall::Kind::over, f.drill, 0, {}, {}, 0, 0, 0, {}};
            if (f.standings) {
                over.place = f.standings->place;
                over.players = f.standings->players;
                over.total = f.standings->total;
                over.leaders = f.standings->leaders;
            }
            hooks_.send(id, call_datagram(over));
        }
    following_.reset();
    joined_.clear();
    shown_.reset();
    beater_.cancel();
    hooks_.link({"watch", ""});
}

void LiveRelay::status(const LiveHost::Game& game) {
    // The drill's own screen is passed over: a player called into the drill shows it, and it must
    // not be read as having left.
    if (!following_ || game.screen == status_screens::live_drill) return;
    const bool known = joined_.count(game.id) > 0;
    if (may_take_part(game.screen)) {
        if (known) return;
        joined_[game.id];
        tell(*following_, {LiveNews::Kind::join, game.id, game.name});
    } else if (known) {
        joined_.erase(game.id);
        tell(*following_, {LiveNews::Kind::gone, game.id, {}});
    }
}

void LiveRelay::answer(PlayerId id, const LiveAnswer& a) {
    if (following_ && joined_.count(id))
        tell(*following_, {LiveNews::Kind::answer, id, answer_datagram(a)});
}

void LiveRelay::gone(PlayerId id) {
    // erase gives 0 for a player not joined, so a departure is told once, even if status has
    // already reported it.
    if (following_ && joined_.erase(id)) tell(*following_, {LiveNews::Kind::gone, id, {}});
}

std::string LiveRelay::act(const std::string& action) {
    if (!following_) return "No live drill is under way.";
    // An empty answer means that the request is on its way, not that the owner has carried it out.
    tell(*following_, {LiveNews::Kind::act, 0, action});
    return {};
}

std::string LiveRelay::projector_json() const {
    if (!shown_) return {};
    const LiveTime now = live_now();
    // The published page holds the countdown of the moment it was made, so it is worked out again
    // at each request from the drill's start on this machine's clock. Phases other than "drill"
    // are counted as results.
    LiveDrill d;
    d.phase = shown_->phase == "drill" ? LivePhase::drill : LivePhase::results;
    d.started = shown_start_;
    return with_countdown(shown_->projector, live_countdown(d, now));
}

std::string LiveRelay::teacher_json() const {
    if (!shown_) return {};
    LiveDrill d;
    d.phase = shown_->phase == "drill" ? LivePhase::drill : LivePhase::results;
    d.started = shown_start_;
    return with_countdown(shown_->teacher, live_countdown(d, live_now()));
}

void LiveRelay::follower_news(const LiveNews& n) {
    if (n.kind == LiveNews::Kind::end) return unfollow(true);
    if (n.kind != LiveNews::Kind::call) return;
    const std::optional<std::string> local = call_moved(n.text, -wall_offset());
    const std::optional<LiveCall> c = local ? parse_call(*local) : std::nullopt;
    if (!c) return;
    // Makes an entry if the player has none. What is noted here (called, drill, standings, over)
    // is what unfollow needs to end the game properly if the owner disappears.
    Followed& f = joined_[n.player];
    f.called = true;
    if (c->kind == LiveCall::Kind::drill) f.drill = c->drill;
    if (c->kind == LiveCall::Kind::standings) f.standings = c;
    if (c->kind == LiveCall::Kind::over) f.over = true;
    // A game that cannot be reached is taken out and reported, so that the owner does not go on
    // counting it.
    if (!hooks_.send(n.player, *local)) {
        joined_.erase(n.player);
        tell(*following_, {LiveNews::Kind::gone, n.player, {}});
    }
}

// --- what the link says ---

void LiveRelay::heard(const LinkMessage& m) {
    if (m.word == "owned") {
        // Emptied before `done` is called, so that a new claim can be made from within it.
        auto done = std::exchange(claimed_, nullptr);
        if (!done) return;
        // The lock may be granted after this server began to follow another. It is given back
        // then, since a server cannot be owner and follower at once.
        if (m.body != "1" || following_) {
            if (m.body == "1") hooks_.link({"free", ""});
            return done("A live drill is under way; end it first.");
        }
        // Must be set before publish, which does nothing otherwise. The host must also be past
        // idle by now, marked as starting: publish would take an idle host for a finished drill
        // and release the lock at once.
        owning_ = true;
        published_ = {};
        published_at_ = {};
        tell(std::string(every_server), {LiveNews::Kind::announce, 0, {}});
        flush();
        publish();
        return done({});
    }
    if (m.word == "news") {
        const std::optional<NewsPayload> p = parse_news_payload(m.body);
        if (!p || p->from == me_) return;
        for (const LiveNews& n : p->news) {
            if (n.kind == LiveNews::Kind::announce) {
                // Again from the same owner too: a new drill after one over.
                if (!owning_) follow(p->from);
                continue;
            }
            if (owning_)
                own_news(p->from, n);
            else if (following_ == p->from)
                follower_news(n);
        }
        flush();
        return;
    }
    if (m.word == "shown") {
        const std::optional<LiveShown> s = m.body.empty() ? std::nullopt : shown_of(m.body);
        // Our own row tells nothing new. No row at all means that the drill followed is over, so
        // its games are ended.
        if (!s || s->owner == me_) {
            if (!s && following_) unfollow(true);
            return;
        }
        if (!following_ && !owning_ && s->fresh && !s->phase.empty()) follow(s->owner);
        if (following_ != s->owner) return;
        shown_ = *s;
        // The row's start is wall time; on this machine's clock it can be used for the countdown.
        shown_start_ = local_of(WallTime(s->started), wall_offset());
        return;
    }
    if (m.word == "gone") {
        // The name is compared because the link may report an owner that this server has since
        // stopped following.
        if (following_ && *following_ == m.body) {
            hooks_.log("live drill: its owner, server " + m.body +
                       ", is gone; the drill ended here without its results");
            unfollow(true);
        }
        return;
    }
    if (m.word == "lost" && owning_)
        hooks_.log(
            "live drill: the store's lock was lost with its connection; another server "
            "may start a live drill meanwhile");
}

// Flushes directly, since a flush posted to the event loop might not run any more once the server
// is stopping.
void LiveRelay::stop() {
    publisher_.cancel();
    beater_.cancel();
    if (following_) {
        // Its games end with it: out of the owner's drill now, not after the silence.
        for (const auto& [id, f] : joined_) tell(*following_, {LiveNews::Kind::gone, id, {}});
        flush();
    }
    if (owning_) {
        // The others' games are ended by their relays at the end's news.
        owning_ = false;
        hooks_.link({"publish", shown_text({me_, "", 0, {}, {}, false})});
        tell(std::string(every_server), {LiveNews::Kind::end, 0, {}});
        flush();
    }
}

// --- the news out ---

void LiveRelay::tell(const std::string& to, LiveNews news) {
    outbox_[to].push_back(std::move(news));
    // One posted flush serves all the news of the turn. It holds `this`, so the relay must live
    // until the loop has run it.
    if (flushing_) return;
    flushing_ = true;
    // Sent once the event loop's turn is over: the calls of one drill go together.
    boost::asio::post(io_, [this] { flush(); });
}

void LiveRelay::flush() {
    // After a direct flush, one posted earlier finds the outbox empty and sends nothing. News that
    // the link refuses is logged and dropped with the rest, not kept for another try.
    flushing_ = false;
    for (auto& [to, news] : outbox_)
        for (const std::string& payload : news_payloads(me_, to, news, sequence_))
            if (!hooks_.link({"notify", payload})) hooks_.log("live drill: news not sent");
    outbox_.clear();
}

}  // namespace quarn
