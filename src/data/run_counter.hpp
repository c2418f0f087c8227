// The run counter: read from "QDNUM.DAT" at start-up, raised at every new game, appended at exit;
// or, for a game served to a class, claimed from the file at every new game.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "base/stop_signal.hpp"
#include "data/file_lock.hpp"

namespace quarn {

// The counter's rule, for a counter kept elsewhere than in its file: the value a new game seeds
// with after the stored value `last`, and the value then stored (exactly 32767 is stored as
// -32768, nothing else changes).
inline float next_run_counter(float last) {
    return last + 1;
}
inline float stored_run_counter(float counter) {
    return counter == 32767 ? -32768 : counter;
}

float load_run_counter(const std::filesystem::path& folder);

// The exit append of a run that started `games_started` games: the file's last value, read
// again under its lock, raised by one for each of them, so that the games that others played
// meanwhile count too (alone in the folder, it is the counter the run holds). A run that
// started none appends the last value unchanged. `cancel` ends a wait for the file's lock.
// `held`, the counter the run holds, is appended instead when the file is gone.
// `between`, when given, runs after the read and before the append, with the lock held: where
// a test makes another game try its own read-and-append at exactly that moment.
void save_run_counter(const std::filesystem::path& folder, int games_started,
                      const Cancel* cancel = nullptr, std::optional<float> held = std::nullopt,
                      const std::function<void()>& between = {});

// A new game that counts itself at once: under the file's lock, reads the last value L,
// appends L + 1 and gives L + 1, the value to seed with, whatever other games do meanwhile.
// A missing file fails as at start-up. `between` as for save_run_counter.
float claim_run_counter(const std::filesystem::path& folder, const Cancel* cancel = nullptr,
                        const std::function<void()>& between = {});

// Appends `counter` as one record, with the stored form's wrap (exactly 32767 is written as
// -32768). `context` names the file's lock when the caller holds it.
void append_run_counter(const std::filesystem::path& folder, float counter,
                        const WriteContext& context = {});

}  // namespace quarn
