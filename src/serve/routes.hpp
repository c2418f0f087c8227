// Who may see and do what: a request, as parsed, and a read-only view of the classroom in, the
// reply (or what the server is to do instead) out. No socket, process or file is touched
// here; whatever reads the folder comes in through the view.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serve/host_names.hpp"
#include "serve/reply.hpp"
#include "serve/teacher_door.hpp"

namespace quarn {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

inline constexpr std::string_view play_path = "/play";
inline constexpr std::string_view teacher_path = "/teacher";

// One of the teacher's actions on the list. `remove`: the place, score and name the teacher
// saw; else a new list.
struct ListAction {
    bool remove = false;
    int place = 0;
    std::string score, name;
};

// One of the teacher's actions on the live drill. `drills` and `references` for a start.
struct LiveAction {
    enum class Kind { start, pause, skip, end };
    Kind kind = Kind::start;
    int drills = 0;
    std::vector<std::string> references;
};

// A request as the routes see it: the message, and where it came from.
struct Incoming {
    const HttpRequest& message;
    std::string client;  // who the peer counts as (serve/client_address.hpp; "" when unknown)
    // The Host the browser asked for, which an Origin must match.
    std::string_view host() const;
};

// What the routes may know of the classroom. The functions read the folder when called; the
// routes call each at most once, and only for a request that may see what it gives.
struct ClassroomView {
    const std::map<std::string, std::string>& files;  // the page's files by path
    std::size_t players = 0;                          // games being played
    std::size_t max_players = 0;
    bool acting = false;                        // a change to the list under way
    std::function<std::string()> places;        // the list's JSON members "shown" and "places"
    std::function<std::string()> players_list;  // the teacher's JSON array of players
    // RESULTS.CSV's whole records; none, with why, when it cannot be read.
    std::function<std::optional<std::string>(std::string& why)> results;
    // The live drill's JSON member "live" with its leading comma, as the projector and as
    // the teacher see it ("" when there is none).
    std::function<std::string()> live_projector;
    std::function<std::string()> live_teacher;
    // The names the server answers for; none answers for no name.
    const HostNames* names = nullptr;
    // The teacher's key and sessions; none lets nobody in.
    TeacherDoor* door = nullptr;
    TeacherDoor::Clock::time_point now{};
    // Under --store, the games being played on the class's other servers.
    std::size_t other_players = 0;
};

struct Routed {
    enum class Then {
        reply,  // send `reply`
        play,   // fork a game for this WebSocket, its player joining as `name`
        full,   // tell this WebSocket the game is full
        act,    // carry out `action`; its reply, with the teacher's headers, is the answer
        live,   // carry out `live`, the same way
    };
    Then then = Then::reply;
    Reply reply;
    std::string name;
    ListAction action;
    bool close = false;  // the connection closes after the reply, whatever the request asked
    LiveAction live;
    // Why a player or a teacher was turned away, for the server's log ("" when not).
    std::string_view refusal;
    // A wrong teacher's key: how many of the client's keys were refused unread before it.
    std::uint64_t refused_before = 0;
};

Routed route(const Incoming& request, const ClassroomView& view);

// The page is the server's own when the browser says it came from the very address it asked
// for: no other web site's page can open a game or act for the teacher. Behind a reverse
// proxy that speaks TLS and passes the Host on, the address is https.
bool same_origin(std::string_view origin, std::string_view host);

}  // namespace quarn
