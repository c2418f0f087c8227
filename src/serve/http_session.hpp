// One connection's HTTP: requests read one at a time (each within its limits), routed, and
// answered; a WebSocket to /play handed over to a game's process (or told the game is full),
// and a teacher's action handed to a helper, its reply sent once it is in.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "serve/classroom_files.hpp"
#include "serve/host_names.hpp"
#include "serve/teacher_door.hpp"

namespace quarn {

class Listener;
class Spawner;
class LiveHost;

// What every session reaches: the server's other parts and what they share.
struct Served {
    boost::asio::io_context& io;
    Listener& listener;
    Spawner& spawner;
    LiveHost& live;
    std::map<std::string, std::string> files;  // the page's files by path
    TeacherDoor door;                          // the teacher's key and sessions
    std::size_t max_players = 0;               // the places, as the descriptors allow
    HostNames names;                           // what a request's Host may name
    std::filesystem::path folder;
    // The supplied list a new list starts from, read before the server became its user.
    std::optional<std::string> fresh_list;
    ListCache list;
    // Where the list and RESULTS.CSV are read for the pages: the playing folder, or under
    // --store the view of the store that its process keeps.
    std::filesystem::path view;
    // Under --store, its connection string: the list, the counter and the results are there.
    std::optional<std::string> store;
    // The other servers' players, as the elements of a JSON array, under --store.
    const std::string* other_players = nullptr;
    const std::size_t* other_count = nullptr;  // and how many they are
    bool acting = false;                       // a teacher's action under way
    bool stopping = false;
};

struct HttpSession;

// Reads the connection's requests until it closes, is closed, or is handed over.
void start_session(Served& served, boost::asio::ip::tcp::socket socket);
// Closes the session's connection and takes it off the waiting list.
void close_session(HttpSession& session);

}  // namespace quarn
