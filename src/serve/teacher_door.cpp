/*
 * Trades the teacher's key for a session cookie and recognises that cookie on later requests. A
 * caller checks the key first and opens a session only on a right verdict, since opening one
 * checks nothing itself. The sessions live in one vector in memory, which opening and closing
 * change and the check only reads.
 */
#include "serve/teacher_door.hpp"

#include <algorithm>

#include "serve/teacher_key.hpp"

namespace quarn {

TeacherDoor::TeacherDoor(std::string key, std::ostream& log, Clock::time_point now)
    : key_(std::move(key)), log_(log), wrong_(now) {}

TeacherDoor::Answer TeacherDoor::check_key(const std::string& client, std::string_view given,
                                           Clock::time_point now) {
    // Asked before the key is compared, so during a slowdown even the right key is refused unread.
    const WrongKeys::Attempt attempt = wrong_.attempt(client, now);
    if (!attempt.allowed) return {Verdict::slowed, attempt.retry_after, attempt.first_refusal};
    if (same_key(given, key_)) return {Verdict::right, {}};
    wrong_.wrong(client, now);
    return {Verdict::wrong, {}, false, attempt.refused_before};
}

std::string TeacherDoor::open_session(bool secure, Clock::time_point now) {
    // Ended sessions go first, so that they don't cost a live one its place at the limit.
    std::erase_if(sessions_, [now](const Session& s) { return s.ends <= now; });
    // Sessions are appended with the same lifetime, so the front is the oldest; 32 drop to 31
    // before the new one is added.
    if (sessions_.size() >= sessions_limit) sessions_.erase(sessions_.begin());
    std::string why;
    // The same 128 bits from the system's random source as a new key.
    const std::optional<std::string> token = new_teacher_key(why);
    if (!token) {
        // No token means no session: the caller gets an empty string instead of a cookie.
        log_ << "quarn-drill: " << why << std::endl;
        return "";
    }
    sessions_.push_back({*token, now + session_limit});
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(session_limit).count();
    return std::string(session_cookie) + "=" + *token +
           "; Path=/teacher; Max-Age=" + std::to_string(seconds) + "; HttpOnly; SameSite=Strict" +
           (secure ? "; Secure" : "");
}

// A session ending exactly at `now` is already over.
bool TeacherDoor::in_session(std::string_view cookies, Clock::time_point now) const {
    const std::string_view token = cookie_value(cookies, session_cookie);
    bool found = false;
    // Each compared whole, so that the time taken tells nothing of a token.
    for (const Session& s : sessions_) found = (same_key(token, s.token) && s.ends > now) || found;
    return found;
}

std::string TeacherDoor::close_session(std::string_view cookies) {
    const std::string_view token = cookie_value(cookies, session_cookie);
    std::erase_if(sessions_, [token](const Session& s) { return same_key(token, s.token); });
    // The path matches the one the cookie was set with, or the browser would keep the old cookie.
    return std::string(session_cookie) + "=; Path=/teacher; Max-Age=0; HttpOnly; SameSite=Strict";
}

// The result is a view into `cookies`, valid only as long as that text. The first cookie of the
// name wins.
std::string_view cookie_value(std::string_view cookies, std::string_view name) {
    while (!cookies.empty()) {
        const std::size_t end = std::min(cookies.find(';'), cookies.size());
        std::string_view pair = cookies.substr(0, end);
        cookies.remove_prefix(std::min(end + 1, cookies.size()));
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        // Split at the first '=' only, so a value may itself contain one.
        const std::size_t equals = pair.find('=');
        if (equals != pair.npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
    }
    return {};
}

}  // namespace quarn
