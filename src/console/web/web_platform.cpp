// The web platform: the model's changes sent to the page as it presents, the page's keys
// queued as the terminal's type-ahead is. All socket work is asynchronous on one io_context
// that the platform runs while the game waits or sends: frames the library has read ahead sit
// in its own buffer, where no poll on the socket would see them.
#include "console/web/web_platform.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/rate_policy.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

#include "base/program_end.hpp"
#include "base/stop_signal.hpp"
#include "base/token_bucket.hpp"
#include "console/session.hpp"
#include "console/web/web_messages.hpp"

namespace quarn {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;
// Its bytes read at a paced rate (below): the WebSocket layer reads frames that carry nothing
// (a message continued by empty pieces) on its own, never ending a message we could count.
using PacedStream =
    beast::basic_stream<asio::ip::tcp, asio::any_io_executor, beast::simple_rate_policy>;
using WebSocket = websocket::stream<PacedStream>;
using namespace std::chrono_literals;

// A ping after 20 s without one; a page silent for longer than this is gone, which the third
// unanswered ping finds, within a minute.
constexpr auto ping_interval = 20s;
constexpr auto silence_limit = 45s;
constexpr auto handshake_limit = 10s;
// A heartbeat after this long without any message to the page: the page, which counts a
// connection silent for 7 s as stalled, hears something at least this often while it flows.
constexpr auto heartbeat_interval = 3s;
// How long the page has to take the last message and the close.
constexpr auto farewell_limit = 1s;
// Keys queued and not yet read. Past this the page's messages are left unread, so a flood of
// keys waits in the network as a flood of typed keys waits in the terminal.
constexpr std::size_t typeahead_limit = 256;
// A typist's rate with room for a paste or a held key's repeat: 80 messages (keys, heartbeats)
// at once, then 40 a second. Faster ones are read no sooner, and wait in the network, so that a
// page sending as fast as it can costs its game no more than a fast typist does.
constexpr double key_burst = 80, keys_per_second = 40;
// The bytes of the page read a second at most: ten times what keys at that rate take (a key's
// message and its frame are about 20 bytes), so that a page sending frames that carry nothing
// costs its game as little as keys do.
constexpr std::size_t page_bytes_per_second = 8192;
// A page answers the server's ping every 20 s and sends none of its own; one that sends pings
// or pongs faster than this is no page of ours and is closed.
constexpr double control_burst = 10, controls_per_second = 1;

// The vanished page ends the run as a vanished terminal does.
constexpr int hangup_status = 128 + SIGHUP;

int wake_fd = -1;  // write end of the self-pipe that wakes the wait

extern "C" void on_stop_signal(int sig) {
    const int saved_errno = errno;
    note_stop_signal(sig);
    if (wake_fd >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t n = write(wake_fd, &byte, 1);
    }
    errno = saved_errno;
}

constexpr std::array<int, 4> stop_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminating signals noted and the wait woken, for the run's whole process.
struct StopSignals {
    int fds[2] = {-1, -1};
    StopSignals() {
        clear_stop_signal();
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
        wake_fd = fds[1];
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // a terminating signal cuts a lock wait short, as in the terminal
        for (const int sig : stop_signals) sigaction(sig, &sa, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

class WebPlatform final : public Platform {
  public:
    WebPlatform(asio::io_context& io, WebSocket& ws, int wake_read_fd, const IdleLimit& idle,
                const ServerChannel& channel)
        : io_(io),
          ws_(ws),
          wake_(io, wake_read_fd),
          channel_(channel),
          channel_watch_(io),
          wait_timer_(io),
          ping_timer_(io),
          pace_timer_(io),
          beat_timer_(io),
          idle_(idle) {}
    ~WebPlatform() override;
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    // The handshake; false when the page went or a terminating signal came first.
    bool accept(const UpgradeRequest& upgrade);
    void start();
    void finish(const SessionEnd& end);

    void present(const Screen& screen) override;
    std::optional<Key> read_key() override;
    void wait(std::optional<Instant> deadline) override;
    void beep() override;
    // The machine's monotonic clock as it is, the same in every game of the server, so that
    // a moment the server names is the same moment for all of them.
    Instant now() override { return Clock::now().time_since_epoch(); }
    void note(std::string_view text) override { send(note_message(text)); }

  private:
    struct Outgoing {
        bool ping = false;
        std::string text;
    };

    template <class Done>
    void run_until(Done done) {
        while (!done())
            if (io_.run_one() == 0) io_.restart();
    }
    void send(std::string text);
    void write_next();
    void read_next();
    void on_read(beast::error_code ec);
    void watch_wake();
    void watch_channel();
    void ping_later();
    void beat_later();
    void hang_up();
    void end_if_over();
    void end_if_idle();

    asio::io_context& io_;
    WebSocket& ws_;
    asio::posix::stream_descriptor wake_;
    std::array<char, 64> wake_bytes_{};
    const ServerChannel& channel_;
    asio::posix::stream_descriptor channel_watch_;
    bool heard_ = false;  // the channel brought something since the last wait ended
    asio::steady_timer wait_timer_;
    asio::steady_timer ping_timer_;
    asio::steady_timer pace_timer_;  // the next read, while the keys are over their rate
    asio::steady_timer beat_timer_;
    Clock::time_point last_sent_ = Clock::now();
    const Clock::time_point start_{};
    TokenBucket keys_{key_burst, keys_per_second, Clock::now()};
    TokenBucket controls_{control_burst, controls_per_second, Clock::now()};
    Clock::time_point last_heard_ = Clock::now();
    const IdleLimit& idle_;
    Clock::time_point last_key_ = Clock::now();
    beast::flat_buffer in_;
    std::deque<Key> typeahead_;
    std::deque<Outgoing> outgoing_;
    bool reading_ = false;
    bool pacing_ = false;
    bool writing_ = false;
    bool gone_ = false;
    bool woke_ = false;
    unsigned wait_number_ = 0;  // tells the current wait's timer from one cancelled too late
    Screen shown_;
    bool shown_any_ = false;
};

WebPlatform::~WebPlatform() {
    hang_up();
    beast::error_code ignored;
    wait_timer_.cancel();
    ping_timer_.cancel();
    pace_timer_.cancel();
    beat_timer_.cancel();
    wake_.close(ignored);
    // The descriptor is the caller's to close.
    if (channel_watch_.is_open()) {
        channel_watch_.cancel(ignored);
        channel_watch_.release();
    }
    // The cancelled operations finish now, while what they refer to still exists.
    io_.restart();
    io_.poll();
}

bool WebPlatform::accept(const UpgradeRequest& upgrade) {
    watch_wake();
    bool accepted = false;
    beast::error_code handshake;
    ws_.async_accept(upgrade, [&](beast::error_code ec) {
        accepted = true;
        handshake = ec;
    });
    run_until([&] { return accepted || stop_signal_number() != 0; });
    if (!accepted) {
        hang_up();
        run_until([&] { return accepted; });
    }
    if (handshake) hang_up();
    // From now on the time limit is that of a close, the page's or one the library starts
    // on a message it refuses: a page that does not answer it is gone within a second.
    websocket::stream_base::timeout times{};
    times.handshake_timeout = farewell_limit;
    times.idle_timeout = websocket::stream_base::none();
    times.keep_alive_pings = false;
    ws_.set_option(times);
    return !gone_;
}

void WebPlatform::watch_channel() {
    channel_watch_.async_wait(asio::posix::stream_descriptor::wait_read,
                              [this](beast::error_code ec) {
                                  if (ec) return;
                                  heard_ = true;
                                  if (channel_.on_readable()) watch_channel();
                              });
}

void WebPlatform::start() {
    if (channel_.fd >= 0 && channel_.on_readable) {
        beast::error_code ec;
        channel_watch_.assign(channel_.fd, ec);
        if (!ec) watch_channel();
    }
    ws_.control_callback([this](websocket::frame_type, beast::string_view) {
        last_heard_ = Clock::now();
        // Closed once the library's read is back with the loop, not in the middle of it.
        if (!controls_.take(last_heard_)) asio::post(io_, [this] { hang_up(); });
    });
    read_next();
    ping_later();
    beat_later();
}

void WebPlatform::watch_wake() {
    wake_.async_read_some(asio::buffer(wake_bytes_), [this](beast::error_code ec, std::size_t) {
        if (!ec) watch_wake();
    });
}

void WebPlatform::ping_later() {
    ping_timer_.expires_after(ping_interval);
    ping_timer_.async_wait([this](beast::error_code ec) {
        if (ec || gone_) return;
        // While the keys are left unread the page's answers are too; a page that floods keys
        // is there.
        if (!reading_) last_heard_ = Clock::now();
        if (Clock::now() - last_heard_ > silence_limit) {
            hang_up();
            return;
        }
        outgoing_.push_back(Outgoing{true, {}});
        write_next();
        ping_later();
    });
}

// Only while nothing waits to go: a page that takes nothing is told nothing more.
void WebPlatform::beat_later() {
    beat_timer_.expires_at(last_sent_ + heartbeat_interval);
    beat_timer_.async_wait([this](beast::error_code ec) {
        if (ec || gone_) return;
        if (Clock::now() - last_sent_ >= heartbeat_interval) {
            if (outgoing_.empty()) {
                outgoing_.push_back(Outgoing{false, heartbeat_message()});
                write_next();
            } else {
                last_sent_ = Clock::now();  // stuck in the network: look again an interval on
            }
        }
        beat_later();
    });
}

// A message is read in pieces, so that one longer than any key message is refused as soon as
// it is, without waiting for the rest or for a closing handshake the page may never answer.
void WebPlatform::read_next() {
    if (reading_ || pacing_ || gone_ || typeahead_.size() >= typeahead_limit) return;
    if (const Clock::duration wait = keys_.wait(Clock::now()); wait > Clock::duration::zero()) {
        pacing_ = true;
        pace_timer_.expires_after(wait);
        pace_timer_.async_wait([this](beast::error_code ec) {
            pacing_ = false;
            if (!ec) read_next();
        });
        return;
    }
    reading_ = true;
    ws_.async_read_some(in_, max_page_message + 1 - in_.size(),
                        [this](beast::error_code ec, std::size_t) {
                            reading_ = false;
                            on_read(ec);
                        });
}

void WebPlatform::on_read(beast::error_code ec) {
    if (ec || in_.size() > max_page_message) {
        hang_up();
        return;
    }
    last_heard_ = Clock::now();
    if (!ws_.is_message_done()) {
        read_next();
        return;
    }
    // Every whole message counts against the rate, a heartbeat as a key.
    keys_.take(last_heard_);
    const auto data = in_.cdata();
    const std::string_view text(static_cast<const char*>(data.data()), data.size());
    if (ws_.got_text() && is_heartbeat_message(text)) {  // heard, but no key: not idle's end
        in_.consume(in_.size());
        read_next();
        return;
    }
    const std::optional<Key> key = ws_.got_text() ? parse_key_message(text) : std::nullopt;
    in_.consume(in_.size());
    if (!key) {  // not what a page of ours sends
        hang_up();
        return;
    }
    typeahead_.push_back(*key);
    last_key_ = Clock::now();
    read_next();
}

// The connection is over: the socket closed, whatever was under way given up.
void WebPlatform::hang_up() {
    if (gone_) return;
    gone_ = true;
    beast::error_code ignored;
    auto& socket = beast::get_lowest_layer(ws_).socket();
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    if (!writing_) outgoing_.clear();
}

void WebPlatform::send(std::string text) {
    if (gone_) return;
    outgoing_.push_back(Outgoing{false, std::move(text)});
    write_next();
    // Sent before the game goes on, so that the page is never far behind.
    run_until([this] { return outgoing_.empty() || gone_; });
}

void WebPlatform::write_next() {
    if (writing_ || outgoing_.empty() || gone_) return;
    writing_ = true;
    const auto done = [this](beast::error_code ec, std::size_t = 0) {
        writing_ = false;
        if (!outgoing_.empty()) outgoing_.pop_front();
        if (ec) {
            hang_up();
            outgoing_.clear();
            return;
        }
        write_next();
    };
    Outgoing& next = outgoing_.front();
    if (next.ping) {
        ws_.async_ping({}, done);
    } else {
        last_sent_ = Clock::now();
        ws_.text(true);
        ws_.async_write(asio::buffer(next.text), done);
    }
}

void WebPlatform::end_if_over() {
    end_if_stop_signal();
    if (gone_ && typeahead_.empty()) throw ProgramEnd{hangup_status, ""};
}

// Left waiting for a key past the bound, the game ends as a closed page ends it, and says why.
void WebPlatform::end_if_idle() {
    if (idle_.after.count() > 0 && typeahead_.empty() && Clock::now() - last_key_ >= idle_.after)
        throw ProgramEnd{hangup_status, idle_.message};
}

void WebPlatform::present(const Screen& screen) {
    std::string update = screen_update(shown_any_ ? &shown_ : nullptr, screen);
    shown_ = screen;
    shown_any_ = true;
    if (!update.empty()) send(std::move(update));
}

void WebPlatform::beep() {
    send(beep_message());
}

std::optional<Key> WebPlatform::read_key() {
    io_.poll();
    end_if_over();
    if (typeahead_.empty()) return std::nullopt;
    const Key key = typeahead_.front();
    typeahead_.pop_front();
    read_next();
    return key;
}

void WebPlatform::wait(std::optional<Instant> deadline) {
    io_.poll();
    end_if_over();
    if (!typeahead_.empty()) return;
    end_if_idle();
    if (heard_) {
        heard_ = false;
        return;
    }
    if (deadline && *deadline <= now()) return;
    // Every wait is bounded by the idle limit, so that an idle game is seen without spinning.
    std::optional<Clock::time_point> until;
    if (deadline) until = start_ + std::chrono::duration_cast<Clock::duration>(*deadline);
    if (idle_.after.count() > 0) {
        const Clock::time_point idle_end =
            last_key_ + std::chrono::duration_cast<Clock::duration>(idle_.after);
        if (!until || idle_end < *until) until = idle_end;
    }
    woke_ = false;
    const unsigned number = ++wait_number_;
    if (until) {
        wait_timer_.expires_at(*until);
        wait_timer_.async_wait([this, number](beast::error_code ec) {
            if (!ec && number == wait_number_) woke_ = true;
        });
    }
    run_until([this] {
        return woke_ || heard_ || !typeahead_.empty() || gone_ || stop_signal_number() != 0;
    });
    heard_ = false;
    if (until) wait_timer_.cancel();
    end_if_over();
    end_if_idle();
}

// The page told how the run ended, then the connection closed, each in a bounded time.
void WebPlatform::finish(const SessionEnd& end) {
    if (gone_) return;
    asio::steady_timer limit(io_);
    limit.expires_after(farewell_limit);
    limit.async_wait([this](beast::error_code ec) {
        if (!ec) hang_up();
    });
    send(end_message(end.status, end.message));
    bool closed = gone_;
    if (!closed)
        ws_.async_close(websocket::close_code::normal,
                        [&closed](beast::error_code) { closed = true; });
    run_until([&] { return closed || gone_; });
    limit.cancel();
    run_until([&] { return closed; });
}

}  // namespace

int play_over_web_socket(asio::io_context& io, asio::ip::tcp::socket socket,
                         const UpgradeRequest& upgrade, const std::function<int(Platform&)>& game,
                         const IdleLimit& idle, const ServerChannel& channel) {
    StopSignals signals;
    beast::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    WebSocket ws(std::move(socket));
    beast::get_lowest_layer(ws).rate_policy().read_limit(page_bytes_per_second);
    websocket::stream_base::timeout times{};
    times.handshake_timeout = handshake_limit;
    times.idle_timeout = websocket::stream_base::none();
    times.keep_alive_pings = false;
    ws.set_option(times);

    WebPlatform platform(io, ws, signals.fds[0], idle, channel);
    if (!platform.accept(upgrade))
        return stop_signal_number() != 0 ? 128 + stop_signal_number() : hangup_status;
    platform.start();
    const SessionEnd end = run_session([&] { return game(platform); });
    platform.finish(end);
    return end.status;
}

}  // namespace quarn
