/*
 * Runs work on the store again and again until it succeeds or the time limit has passed, with a
 * pause after each failure. Both overloads share one loop and differ in how they supply a
 * connected store; connecting is part of the try, so a refused connection is retried like refused
 * work. `work` may run several times and must not count on a first run.
 */
#include "store/store_retry.hpp"

#include <thread>

#include "data/fatal_error.hpp"

namespace quarn {

namespace {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Between tries: PostgreSQL restarting takes a second or more; a lock, less.
constexpr auto retry_pause = 200ms;

// The loop of both: `ready` gives the store connected (or throws), `name` names it for the log.
std::string retried(const std::function<Store&()>& ready, const std::function<std::string()>& name,
                    const std::function<void(Store&)>& work, const RetryLog& log,
                    std::chrono::milliseconds limit) {
    // Checked only after a failed try, so even a limit of zero allows one, and a slow try can end
    // past it.
    const auto until = clock::now() + limit;
    std::string why;
    bool told = false;
    for (;;) {
        try {
            work(ready());
            if (told && log) log(RetryNews::answers_again, name(), "");
            return {};
        } catch (const StoreError& e) {
            // Other exceptions are not caught here and end the retrying at once.
            why = e.what();
        } catch (const FatalError& e) {
            why = e.text();
        }
        if (!told && log) log(RetryNews::retried, name(), why);
        told = true;
        if (clock::now() >= until) {
            if (log) log(RetryNews::failed, name(), why);
            return why;
        }
        std::this_thread::sleep_for(retry_pause);
    }
}

}  // namespace

std::string with_retry(Store& store, const std::function<void(Store&)>& work, const RetryLog& log,
                       std::chrono::milliseconds limit) {
    return retried(
        [&]() -> Store& {
            if (!store.connected()) store.reconnect();
            return store;
        },
        [&] { return store.name(); }, work, log, limit);
}

std::string with_retry(std::optional<Store>& store, const std::string& conninfo,
                       const std::function<void(Store&)>& work, const RetryLog& log,
                       std::chrono::milliseconds limit) {
    return retried(
        [&]() -> Store& {
            // A constructor that throws leaves the optional empty, so the next try connects
            // afresh.
            if (!store)
                store.emplace(conninfo);
            else if (!store->connected())
                store->reconnect();
            return *store;
        },
        [&] { return store ? store->name() : store_name(conninfo); }, work, log, limit);
}

}  // namespace quarn
