/*
 * Plays a key script against a virtual clock. Keys are stamped with the script's own time, which
 * after() moves on, while the game's time moves only in wait(), straight to the next key or
 * deadline.
 */
#include "console/scripted_platform.hpp"

#include <algorithm>

namespace quarn {

ScriptedPlatform& ScriptedPlatform::type(std::string_view chars) {
    for (char ch : chars) press(char_key(static_cast<std::uint8_t>(ch)));
    return *this;
}

ScriptedPlatform& ScriptedPlatform::press(Key key) {
    keys_.push_back({script_time_, key});
    return *this;
}

ScriptedPlatform& ScriptedPlatform::after(Instant delay) {
    script_time_ += delay;
    return *this;
}

void ScriptedPlatform::present(const Screen& screen) {
    presented.push_back({now_, screen});
}

std::optional<Key> ScriptedPlatform::read_key() {
    if (keys_.empty() || keys_.front().time > now_) return std::nullopt;
    const Key key = keys_.front().key;
    keys_.pop_front();
    return key;
}

void ScriptedPlatform::wait(std::optional<Instant> deadline) {
    if (!keys_.empty() && keys_.front().time <= now_) return;
    std::optional<Instant> next = deadline;
    if (!keys_.empty()) next = next ? std::min(*next, keys_.front().time) : keys_.front().time;
    // With no key queued and no deadline, nothing could ever end the wait.
    if (!next) throw ScriptExhausted{};
    // A deadline already past must not turn the clock back.
    now_ = std::max(now_, *next);
}

}  // namespace quarn
