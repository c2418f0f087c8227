// The game served to web browsers: the page's files over HTTP, and one whole program run per
// WebSocket connection to /play, each in a process of its own forked for it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "game/classroom.hpp"

namespace quarn {

inline constexpr int default_max_players = 100;

struct ServeSettings {
    std::string listen;  // [ADDRESS:]PORT
    int max_players = default_max_players;
    std::optional<std::string> user;  // the user to run as when started as root
    std::optional<std::filesystem::path> teacher_key_file;  // else a new key at each start
    double idle_minutes = 20;              // a game waiting this long for a key ends
    std::string idle_minutes_text = "20";  // as the command line gave it, for the message
    std::vector<std::string> hosts;        // --host: names answered for besides the server's own
    bool quiet = false;                    // no log lines on standard error
    // A PostgreSQL connection string: the class's counter, list and results kept there.
    std::optional<std::string> store;
};

// Serves until SIGINT, SIGTERM or SIGHUP, then ends every game as such a signal ends a terminal
// game, and gives 0; or gives the status of a failure to start, having said why on `err`.
// Once the port is bound and the server runs as its user, `playing_folder` chooses the folder
// (none: it has said why on `err`), then the two lines with the page's address and the
// teacher's go to `out`. `game` plays one whole program run on a platform, in the folder, in a
// child process, with the classroom of its player.
using ServedGame = std::function<int(Platform&, const std::filesystem::path&, const Classroom&)>;
int serve(const ServeSettings& settings,
          const std::function<std::optional<std::filesystem::path>()>& playing_folder,
          const ServedGame& game, std::ostream& out, std::ostream& err);

}  // namespace quarn
