// How the teacher gets in: the key, typed once into the teacher's page, traded for a session
// cookie, so that the key never stands in an address the browser keeps. Wrong keys are slowed
// (serve/wrong_keys.hpp); the routes log each, without the key, in the server's event log. Sessions
// live as long as this server's run, 12 hours at most, or until signed out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "serve/wrong_keys.hpp"

namespace quarn {

inline constexpr std::string_view session_cookie = "quarn_teacher";
inline constexpr std::chrono::hours session_limit{12};
// Sessions held at once; one more signs the oldest out.
inline constexpr std::size_t sessions_limit = 32;

class TeacherDoor {
  public:
    using Clock = WrongKeys::Clock;
    TeacherDoor(std::string key, std::ostream& log, Clock::time_point now);

    enum class Verdict { right, wrong, slowed };
    struct Answer {
        Verdict verdict = Verdict::wrong;
        std::chrono::seconds retry_after{0};  // slowed: when the next key will be looked at
        // Slowed: whether it is the client's first refusal since a key of theirs was looked
        // at (the one logged, so that a flood of guesses does not flood the log).
        bool first_refusal = false;
        // Wrong: how many of the client's keys were refused unread since the last one.
        std::uint64_t refused_before = 0;
    };
    // A key given by `client` (in the sign-in form or the X-Quarn-Key header): looked at
    // unless the client, or everyone, is past the rate of wrong keys.
    Answer check_key(const std::string& client, std::string_view given, Clock::time_point now);

    // A new session; the Set-Cookie value that holds it (Secure when the page came over TLS).
    std::string open_session(bool secure, Clock::time_point now);
    // Whether a Cookie header holds a live session.
    bool in_session(std::string_view cookies, Clock::time_point now) const;
    // The session in a Cookie header ended; the Set-Cookie value that clears it.
    std::string close_session(std::string_view cookies);

  private:
    struct Session {
        std::string token;
        Clock::time_point ends;
    };
    std::string key_;
    std::ostream& log_;
    WrongKeys wrong_;
    std::vector<Session> sessions_;  // oldest first
};

// The value of the cookie `name` in a Cookie header, or "".
std::string_view cookie_value(std::string_view cookies, std::string_view name);

}  // namespace quarn
