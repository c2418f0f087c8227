// A write to the store retried as a class meets PostgreSQL restarted or a lock held: tried
// again for up to `store_retry_limit`, on a new connection when the old one was lost. Every
// write retried carries its request id (store.hpp), so that one whose answer was lost with its
// connection is done once however often it is tried.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "store/store.hpp"

namespace quarn {

// As long as a file's lock is waited for: past it, the write fails as a file's would.
inline constexpr std::chrono::milliseconds store_retry_limit{10'000};

// What a retried write has to tell the log: its first failure (it is being retried), the store
// answering again after that, and its failure past the limit; with the store's name and why.
enum class RetryNews { retried, answers_again, failed };
using RetryLog = std::function<void(RetryNews, const std::string& store, const std::string& why)>;

// Runs `work` until it succeeds or `limit` has passed, making a new connection first whenever
// the last was lost. Gives "" or why it failed (StoreError's or FatalError's line).
std::string with_retry(Store& store, const std::function<void(Store&)>& work, const RetryLog& log,
                       std::chrono::milliseconds limit = store_retry_limit);
// The same where the connection is made by the first try that can: `store` stays empty until
// one connects to `conninfo`.
std::string with_retry(std::optional<Store>& store, const std::string& conninfo,
                       const std::function<void(Store&)>& work, const RetryLog& log,
                       std::chrono::milliseconds limit = store_retry_limit);

}  // namespace quarn
