// The server's process: the parts put together and run on one io_context, until a
// terminating signal stops them. The listener takes connections, a session reads each one's
// requests and the routes decide them, the spawner forks the games and the teacher's helpers.
// Nothing here blocks, and the process has one thread, so that every fork is a clean one.
#include "serve/server.hpp"

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "data/file_names.hpp"
#include "data/high_score_file.hpp"
#include "data/supplied_files.hpp"
#include "serve/connection_caps.hpp"
#include "serve/event_log.hpp"
#include "serve/host_names.hpp"
#include "serve/http_session.hpp"
#include "serve/listen_address.hpp"
#include "serve/listener.hpp"
#include "serve/live_host.hpp"
#include "serve/privileges.hpp"
#include "serve/spawner.hpp"
#include "serve/store_link.hpp"
#include "serve/teacher_key.hpp"
#include "serve/web_files.hpp"
#include "store/store.hpp"

namespace quarn {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;

std::optional<std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.good() && !in.eof()) return std::nullopt;
    return std::move(bytes).str();
}

// The name of the user the server runs as, once it has become it.
std::string running_user() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    return found != nullptr ? std::string(found->pw_name) : std::to_string(geteuid());
}

IdleLimit idle_limit(const ServeSettings& settings) {
    IdleLimit idle;
    idle.after = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double, std::ratio<60>>(settings.idle_minutes));
    idle.message =
        "This game ended after " + settings.idle_minutes_text + " minutes without a key.";
    return idle;
}

// The parts, and the stop policy: at SIGINT, SIGTERM or SIGHUP no more connections, every
// waiting one closed, every child ended as a signal ends a terminal game, and the event loop
// stopped once none is left.
struct Server {
    Server(asio::io_context& context, tcp::acceptor& acceptor, const Caps& caps, HostNames names,
           std::map<std::string, std::string> files, fs::path folder, std::string key,
           std::optional<std::string> fresh_list, Zygote& zygote, StoreKeeper* store,
           const std::optional<std::string>& store_uri, const fs::path& view, std::ostream& err)
        : io(context),
          signals(io, SIGINT, SIGTERM, SIGHUP),
          listener(io, acceptor, caps,
                   [this](tcp::socket s) { start_session(served, std::move(s)); }),
          spawner(io, zygote, err),
          live(io, folder,
               {[this](PlayerId id, const std::string& datagram) {
                    return spawner.send_to(id, datagram);
                },
                [&err](const std::string& line) { err << "quarn-drill: " << line << std::endl; },
                [this](std::function<std::string()> work,
                       std::function<void(std::optional<std::string>)> done) {
                    spawner.run_helper(work, std::move(done));
                }}),
          served{io,
                 listener,
                 spawner,
                 live,
                 std::move(files),
                 TeacherDoor(std::move(key), err, TeacherDoor::Clock::now()),
                 caps.games,
                 std::move(names),
                 folder,
                 std::move(fresh_list),
                 ListCache(view),
                 view,
                 store ? store_uri : std::nullopt},
          keeper(store),
          settings_store(store_uri) {}

    void start() {
        watch_stop();
        spawner.on_events({[this](const LiveHost::Game& g) { live.status(g); },
                           [this](PlayerId id, const LiveAnswer& a) { live.answer(id, a); },
                           [this](PlayerId id) { live.gone(id); },
                           [this](PlayerId id, std::string_view ask) {
                               if (keeper) keeper->ask(id, ask);
                           }});
        if (keeper)
            keeper->run(
                io,
                [this](PlayerId id, const std::string& answer) {
                    return spawner.send_to(id, answer);
                },
                [](const std::string& line) {
                    event_log().event(LogPriority::error, "store process ended", {{"why", line}});
                });
        if (keeper && settings_store) live.use_store(*settings_store);
        if (keeper) {
            served.other_players = &keeper->other_players();
            served.other_count = &keeper->other_count();
            keeper->beat_with([this] { return spawner.players_json(); });
        }
        spawner.start();
        listener.start();
    }
    void watch_stop() {
        signals.async_wait([this](boost::system::error_code ec, int signal_number) {
            if (ec) return;
            if (!served.stopping) {
                event_log().event(
                    LogPriority::notice, "server stopping",
                    {{"signal", signal_name(signal_number)}, {"games", spawner.games()}});
                stop_signal = signal_number;
            }
            stop();
            watch_stop();
        });
    }
    void stop() {
        if (served.stopping) return;
        served.stopping = true;
        listener.stop();
        // Before the games go: the live drill's results so far are written.
        live.stop();
        spawner.stop([this] { io.stop(); });
    }

    asio::io_context& io;
    asio::signal_set signals;
    Listener listener;
    Spawner spawner;
    LiveHost live;
    Served served;
    StoreKeeper* keeper;
    std::optional<std::string> settings_store;
    int stop_signal = 0;  // the signal that stopped it, for the log
};

}  // namespace

int serve(const ServeSettings& settings,
          const std::function<std::optional<fs::path>()>& playing_folder, const ServedGame& game,
          std::ostream& out, std::ostream& err) {
    set_event_log(EventLog(EventLog::form_for_stderr(settings.quiet)));
    const std::optional<ListenAddress> where = parse_listen_address(settings.listen);
    if (!where) {
        err << "quarn-drill: --serve needs [ADDRESS:]PORT, such as 8040 or 0.0.0.0:8040, not '"
            << settings.listen << "' (try quarn-drill --help)\n";
        return 2;
    }
    if (geteuid() == 0 && !settings.user) {
        err << "quarn-drill: --serve will not run games as root; name the user to run them as "
               "with --user NAME\n";
        return 2;
    }
    // Before anything else is read or served, so that every game starts from this small
    // state, and none holds the teacher's key.
    Zygote zygote;
    std::string not_started;
    if (!zygote.start(settings.user, idle_limit(settings), game, not_started,
                      settings.store.has_value())) {
        err << "quarn-drill: " << not_started << '\n';
        return 1;
    }
    // Every descriptor the server may have, and the caps shared out of them.
    const Caps caps =
        caps_for(raise_descriptor_limit(), static_cast<std::size_t>(settings.max_players));
    if (caps.games < static_cast<std::size_t>(settings.max_players))
        err << "quarn-drill: warning: " << caps.descriptors << " open files allowed hold "
            << caps.games << " games at once, not " << settings.max_players
            << "; raise the limit (ulimit -n, or LimitNOFILE= in a service) for more\n";
    const std::optional<fs::path> web = web_folder();
    if (!web) {
        err << "quarn-drill: cannot find the page's files: no web/index.html beside the supplied "
               "data files nor in " QUARN_DATA_DIR "/web\n";
        return 1;
    }
    std::map<std::string, std::string> files;
    for (const WebFile& entry : web_files()) {
        const std::optional<fs::path> file = file_of(entry, *web);
        if (!file) {
            err << "quarn-drill: warning: no " << entry.file << " for the page"
                << (entry.path == "/vga.ttf" ? " (install fonts-pc for its font)" : "") << '\n';
            continue;
        }
        std::optional<std::string> bytes = read_file(*file);
        if (!bytes) {
            err << "quarn-drill: cannot read " << file->string() << '\n';
            return 1;
        }
        files.emplace(entry.path, std::move(*bytes));
    }

    // Read while the server may still be root: the file may be readable by root only.
    std::string why;
    const std::optional<std::string> key = settings.teacher_key_file
                                               ? read_teacher_key(*settings.teacher_key_file, why)
                                               : new_teacher_key(why);
    if (!key) {
        err << "quarn-drill: " << why << '\n';
        return 1;
    }

    std::signal(SIGPIPE, SIG_IGN);
    asio::io_context io;
    tcp::acceptor acceptor(io);
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address(where->host, ec), where->port);
    if (!ec) acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        err << "quarn-drill: cannot listen on " << page_url(*where) << ": " << ec.message() << '\n';
        return 1;
    }
    // Read while the server may still read everything it was installed with: its user may
    // not reach the supplied files' folder.
    std::optional<std::string> fresh_list;
    if (const std::optional<fs::path> supplied = supplied_data_folder())
        fresh_list = read_file(*supplied / std::string(high_score_file));
    if (settings.user) {
        std::string user_why;
        if (!become_user(*settings.user, user_why)) {
            err << "quarn-drill: " << user_why << '\n';
            return 1;
        }
        // libpq reads the user's own ~/.pgpass and ~/.postgresql/ (client certificates): the
        // served user's, not those of whoever started the server.
        if (settings.store) {
            std::vector<char> buffer(16384);
            passwd entry{};
            passwd* found = nullptr;
            getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
            if (found) setenv("HOME", found->pw_dir, 1);
        }
    }
    const std::optional<fs::path> folder = playing_folder();
    if (!folder) return 1;

    if (!zygote.set_folder(*folder)) {
        err << "quarn-drill: cannot start games: their process has ended\n";
        return 1;
    }
    // The store's process, forked while this process still has one thread; its view of the
    // list and the results in a folder of this user's own, removed at the end.
    StoreKeeper keeper;
    fs::path view = *folder;
    struct ViewFolder {
        fs::path path;
        ~ViewFolder() {
            std::error_code ec;
            if (!path.empty()) fs::remove_all(path, ec);
        }
    } view_folder;
    if (settings.store) {
        std::string made = (fs::temp_directory_path() / "quarn-store-view.XXXXXX").string();
        if (!::mkdtemp(made.data())) {
            err << "quarn-drill: cannot make a folder for the store's view in "
                << fs::temp_directory_path().string() << '\n';
            return 1;
        }
        view = view_folder.path = made;
        std::string store_why;
        if (!keeper.start(*settings.store, view, store_why)) {
            err << "quarn-drill: " << store_why << '\n';
            return 1;
        }
    }
    Server server(io, acceptor, caps, host_names_for(*where, settings.hosts), std::move(files),
                  *folder, *key, std::move(fresh_list), zygote, settings.store ? &keeper : nullptr,
                  settings.store, view, err);
    server.start();
    ListenAddress bound = *where;
    bound.port = acceptor.local_endpoint(ec).port();
    const std::string url = page_url(bound);
    out << "Open " << url << " to play\n";
    // The key apart from the address, to be typed into the page: never in an address the
    // browser keeps. A key from a file is never printed, nor a key at all into the journal,
    // which keeps what it is given for whoever may read the logs.
    out << "Teacher: " << url << "teacher with the key ";
    if (settings.teacher_key_file)
        out << "in " << settings.teacher_key_file->string() << '\n';
    else if (is_journal_stream(STDOUT_FILENO))
        out << "made new, which is not written to the journal: name a key file with "
               "--teacher-key-file\n";
    else
        out << *key << '\n';
    out.flush();
    event_log().event(
        LogPriority::notice, "server started",
        {{"address", url},
         {"folder", folder->string()},
         {"user", running_user()},
         {"max_players", settings.max_players},
         {"idle_minutes", settings.idle_minutes_text},
         {"teacher_key", settings.teacher_key_file ? settings.teacher_key_file->string() : "new"},
         {"store", settings.store ? store_name(*settings.store) : "none"}});
    io.run();
    event_log().event(LogPriority::notice, "server ended",
                      {{"signal", signal_name(server.stop_signal)}});
    return 0;
}

}  // namespace quarn
