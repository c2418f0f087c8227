// The process every game is forked from. Made when the server starts, before it reads its
// teacher's key or its page's files and before any request, it never serves one: so every game
// starts from the same small state however many games the server has served, and holds nothing
// of the server's. It is also where what a game inherits is decided: no terminal, no
// environment but the time zone, no capability, no way to gain privileges, no signal or trace it
// may send to any process but itself, and the descriptor limit the server started with.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/platform.hpp"
#include "console/web/web_platform.hpp"
#include "game/classroom.hpp"

namespace quarn {

// One whole program run on a platform, in the playing folder, for one player.
using ServedGame = std::function<int(Platform&, const std::filesystem::path&, const Classroom&)>;

// A game's last datagram on its status channel, with its exit status: its parent is the
// zygote, so the server learns it from the game.
inline constexpr std::string_view game_end_mark = "ended ";

class Zygote {
  public:
    Zygote() = default;
    ~Zygote();
    Zygote(const Zygote&) = delete;
    Zygote& operator=(const Zygote&) = delete;

    // Forks the zygote, from a process with one thread. Started as root, it empties its
    // capability bounding set and becomes `user`; then it takes PR_SET_NO_NEW_PRIVS, and keeps
    // /dev/null as standard input and output and the server's standard error (the log) as its
    // own. Its games run with the descriptor limit the process has now, whatever the server
    // raises its own to later. False, with `why`, when it could not be made so.
    // `store`: the server keeps the class's counter, list and results in a store, which each
    // game asks through its status channel.
    bool start(const std::optional<std::string>& user, IdleLimit idle, ServedGame game,
               std::string& why, bool store = false);
    // The playing folder, once the server has chosen it: games can start from then on.
    bool set_folder(const std::filesystem::path& folder);
    // Starts a game for the connection `socket` (whose WebSocket upgrade `request` is read),
    // telling its status over `status`, its player joining as `name`. The descriptors are the
    // caller's still. Gives the game's pid, or -1 with errno.
    pid_t start_game(int socket, int status, const UpgradeRequest& request,
                     const std::string& name);
    // The zygote's own process, for the server to reap; -1 before start.
    pid_t pid() const { return pid_; }
    // Lets the zygote end; its games go on until they end.
    void stop();

  private:
    pid_t pid_ = -1;
    int control_ = -1;
};

}  // namespace quarn
