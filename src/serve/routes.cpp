#include "serve/routes.hpp"

#include <boost/beast/websocket/rfc6455.hpp>
#include <cctype>
#include <cstdint>

#include "data/results_file.hpp"
#include "live/live_drill.hpp"
#include "serve/form_text.hpp"
#include "serve/web_files.hpp"

namespace quarn {
namespace {

namespace http = boost::beast::http;
using status = http::status;

constexpr std::string_view scores_json_path = "/scores.json";  // the projector's, for all

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view path_of(std::string_view target) {
    return target.substr(0, target.find('?'));
}

bool reads(const HttpRequest& m) {
    return m.method() == http::verb::get || m.method() == http::verb::head;
}

// A file's tag for revalidation: the FNV-1a hash of its bytes, quoted. The files are read
// once at the start, so the same bytes always give the same tag.
std::string etag_of(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string tag = "\"";
    for (int shift = 60; shift >= 0; shift -= 4) tag += hex[(h >> shift) & 0xF];
    return tag + "\"";
}

// Whether If-None-Match names the tag: a list of tags, weak or strong, or "*".
bool names_tag(std::string_view header, std::string_view tag) {
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        std::string_view one = header.substr(0, comma);
        while (!one.empty() && (one.front() == ' ' || one.front() == '\t')) one.remove_prefix(1);
        while (!one.empty() && (one.back() == ' ' || one.back() == '\t')) one.remove_suffix(1);
        if (one.substr(0, 2) == "W/") one.remove_prefix(2);
        if (one == tag || one == "*") return true;
        if (comma == std::string_view::npos) break;
        header.remove_prefix(comma + 1);
    }
    return false;
}

Routed reply(Reply r) {
    return {Routed::Then::reply, std::move(r), {}, {}, false, {}, {}, 0};
}

Routed teacher_reply(Reply r) {
    return reply(with_teacher_headers(std::move(r)));
}

Routed refused(Routed r, std::string_view why) {
    r.refusal = why;
    return r;
}

Routed not_allowed(std::string_view allow) {
    Reply r = text_reply(status::method_not_allowed,
                         allow == "POST" ? "Only POST.\n" : "Only GET and HEAD.\n");
    r.headers.emplace_back("Allow", std::string(allow));
    return reply(std::move(r));
}

// Past the rate of wrong keys: 429, and when the next key will be looked at. Logged for the
// client's first refusal of a run only, so that a flood of guesses does not flood the log: the
// next key looked at says how many more there were.
Routed slowed(const TeacherDoor::Answer& a) {
    Reply r = error_reply(status::too_many_requests,
                          "Too many wrong keys: the next is looked at in " +
                              std::to_string(a.retry_after.count()) + " seconds.");
    r.headers.emplace_back("Retry-After", std::to_string(a.retry_after.count()));
    Routed routed = teacher_reply(std::move(r));
    return a.first_refusal ? refused(std::move(routed), "teacher's keys slowed") : routed;
}

// A wrong key, logged with how many of the client's keys went unread since the last.
Routed wrong_key(Reply r, const TeacherDoor::Answer& a) {
    Routed routed = refused(teacher_reply(std::move(r)), "a wrong teacher's key");
    routed.refused_before = a.refused_before;
    return routed;
}

// The action a POST asks for; none, with the reply, when its form is not one of ours.
std::optional<ListAction> action_of(std::string_view path, std::string_view body, Reply& refusal) {
    if (path == "/teacher/new-list") return ListAction{};
    const FormValue place = form_value(body, "place");
    const FormValue score = form_value(body, "score");
    const FormValue name = form_value(body, "name");
    const bool digits = !place.value.empty() && place.value.size() <= 4 &&
                        place.value.find_first_not_of("0123456789") == std::string::npos;
    if (!place.present || !score.present || !name.present || !place.valid || !score.valid ||
        !name.valid || !digits) {
        refusal = error_reply(status::bad_request, "The form needs place, score and name.");
        return std::nullopt;
    }
    return ListAction{true, std::stoi(place.value), score.value, name.value};
}

constexpr std::string_view live_prefix = "/teacher/live/";

// The live drill's action a POST asks for; none, with the reply, when it is not one of ours.
std::optional<LiveAction> live_action_of(std::string_view path, std::string_view body,
                                         Reply& refusal) {
    const std::string_view name = path.substr(live_prefix.size());
    LiveAction action;
    if (name == "pause") {
        action.kind = LiveAction::Kind::pause;
    } else if (name == "skip") {
        action.kind = LiveAction::Kind::skip;
    } else if (name == "end") {
        action.kind = LiveAction::Kind::end;
    } else if (name == "start") {
        const FormValue drills = form_value(body, "drills");
        const FormValue references = form_value(body, "references");
        action.drills = default_live_drills;
        if (drills.present && !drills.value.empty()) {
            const bool digits = drills.valid && drills.value.size() <= 2 &&
                                drills.value.find_first_not_of("0123456789") == std::string::npos;
            if (!digits) {
                refusal = error_reply(status::bad_request, "The number of drills is a number.");
                return std::nullopt;
            }
            action.drills = std::stoi(drills.value);
        }
        if (references.present && !references.valid) {
            refusal = error_reply(status::bad_request, "The references are not text.");
            return std::nullopt;
        }
        // One reference a line.
        for (std::size_t at = 0; at < references.value.size();) {
            const std::size_t end =
                std::min(references.value.find_first_of("\r\n", at), references.value.size());
            if (end > at) action.references.push_back(references.value.substr(at, end - at));
            at = end + 1;
        }
    } else {
        refusal = text_reply(status::not_found, "Not found.\n");
        return std::nullopt;
    }
    return action;
}

// A WebSocket to /play: the server's own page, a name that is text, and room for the game.
Routed play(const Incoming& in, const ClassroomView& view) {
    const HttpRequest& m = in.message;
    std::optional<std::string> name = joining_name(m.target());
    Routed routed;
    routed.close = true;  // a WebSocket's connection is never another request's
    if (!same_origin(m[http::field::origin], in.host())) {
        routed.reply = text_reply(status::forbidden, "Only this server's own page can play.\n");
        routed.refusal = "another site's page";
    } else if (!name) {
        routed.reply = text_reply(status::bad_request, "The name is not UTF-8 text.\n");
        routed.refusal = "a name that is not UTF-8";
    } else if (view.players >= view.max_players) {
        routed.then = Routed::Then::full;
        routed.refusal = "full";
    } else
        routed = {Routed::Then::play, {}, std::move(*name), {}, true, {}, {}, 0};
    return routed;
}

// The teacher's sign-in: the key in the form's body, traded for a session cookie.
Routed sign_in(const Incoming& in, const ClassroomView& view) {
    const HttpRequest& m = in.message;
    const FormValue given = form_value(m.body(), "key");
    const TeacherDoor::Answer a = view.door->check_key(in.client, given.value, view.now);
    if (a.verdict == TeacherDoor::Verdict::slowed) return slowed(a);
    if (a.verdict == TeacherDoor::Verdict::wrong)
        return wrong_key(error_reply(status::forbidden, "That is not the teacher's key."), a);
    const bool tls = lower(m[http::field::origin]).rfind("https://", 0) == 0;
    const std::string cookie = view.door->open_session(tls, view.now);
    if (cookie.empty())
        return teacher_reply(
            error_reply(status::internal_server_error, "No session could be made."));
    Reply r = json_reply(status::ok, "{\"signed_in\":true}");
    r.headers.emplace_back("Set-Cookie", cookie);
    return teacher_reply(std::move(r));
}

// The teacher's paths. The page itself, and the sign-in and sign-out, for anyone; the rest for
// a signed-in session (its cookie) or the key in the X-Quarn-Key header (for a tool), never
// in the address; and every POST only from the server's own Origin.
Routed teacher(const Incoming& in, const ClassroomView& view, std::string_view path) {
    const HttpRequest& m = in.message;
    if (path == teacher_path) {
        if (!reads(m)) return teacher_reply(not_allowed("GET, HEAD").reply);
        if (const auto file = view.files.find(std::string(teacher_path)); file != view.files.end())
            return teacher_reply({status::ok, "text/html; charset=utf-8", file->second, {}});
        return teacher_reply(text_reply(status::not_found, "Not found.\n"));
    }
    const bool door = path == "/teacher/sign-in" || path == "/teacher/sign-out";
    const bool acts = path == "/teacher/new-list" || path == "/teacher/remove";
    if (!view.door) return teacher_reply(text_reply(status::forbidden, "Forbidden.\n"));
    if (door) {
        if (m.method() != http::verb::post) return teacher_reply(not_allowed("POST").reply);
        if (!same_origin(m[http::field::origin], in.host()))
            return teacher_reply(text_reply(status::forbidden, "Forbidden.\n"));
        if (path == "/teacher/sign-in") return sign_in(in, view);
        Reply r = json_reply(status::ok, "{\"signed_out\":true}");
        r.headers.emplace_back("Set-Cookie", view.door->close_session(m[http::field::cookie]));
        return teacher_reply(std::move(r));
    }
    if (!view.door->in_session(m[http::field::cookie], view.now)) {
        const auto header = m.find("X-Quarn-Key");
        if (header == m.end() || header->value().empty())
            return refused(teacher_reply(text_reply(status::forbidden, "Forbidden.\n")),
                           "no teacher's key");
        const TeacherDoor::Answer a = view.door->check_key(in.client, header->value(), view.now);
        if (a.verdict == TeacherDoor::Verdict::slowed) return slowed(a);
        if (a.verdict == TeacherDoor::Verdict::wrong)
            return wrong_key(text_reply(status::forbidden, "Forbidden.\n"), a);
    }
    if (path.substr(0, live_prefix.size()) == live_prefix) {
        if (m.method() != http::verb::post) return teacher_reply(not_allowed("POST").reply);
        if (!same_origin(m[http::field::origin], in.host()))
            return refused(teacher_reply(text_reply(status::forbidden, "Forbidden.\n")),
                           "a teacher's action from another site's page");
        Reply refusal;
        std::optional<LiveAction> live = live_action_of(path, m.body(), refusal);
        if (!live) return refused(teacher_reply(std::move(refusal)), "a teacher's bad form");
        return {Routed::Then::live, {}, {}, {}, false, std::move(*live), {}, 0};
    }
    if (acts) {
        if (m.method() != http::verb::post) return teacher_reply(not_allowed("POST").reply);
        if (!same_origin(m[http::field::origin], in.host()))
            return refused(teacher_reply(text_reply(status::forbidden, "Forbidden.\n")),
                           "a teacher's action from another site's page");
        Reply refusal;
        std::optional<ListAction> action = action_of(path, m.body(), refusal);
        if (!action) return refused(teacher_reply(std::move(refusal)), "a teacher's bad form");
        // One at a time: a second while one is under way is told so rather than kept waiting.
        if (view.acting)
            return teacher_reply(error_reply(
                status::conflict, "Another change to the list is under way; try again."));
        return {Routed::Then::act, {}, {}, std::move(*action), false, {}, {}, 0};
    }
    if (path != teacher_path && path != "/teacher/state" && path != "/teacher/results.csv" &&
        path != "/teacher/results.json")
        return teacher_reply(text_reply(status::not_found, "Not found.\n"));
    if (!reads(m)) return teacher_reply(not_allowed("GET, HEAD").reply);
    if (path == "/teacher/state")
        return teacher_reply(json_reply(status::ok, "{\"players\":" + view.players_list() + "," +
                                                        view.places() + view.live_teacher() + "}"));
    if (path == "/teacher/results.csv" || path == "/teacher/results.json") {
        std::string why;
        const std::optional<std::string> csv = view.results(why);
        if (!csv) return teacher_reply(error_reply(status::internal_server_error, why));
        if (path == "/teacher/results.json")
            return teacher_reply(json_reply(status::ok, results_json(*csv, results_header)));
        return teacher_reply({status::ok,
                              "text/csv; charset=utf-8",
                              *csv,
                              {{"Content-Disposition", "attachment; filename=\"RESULTS.CSV\""}}});
    }
    return teacher_reply(text_reply(status::not_found, "Not found.\n"));
}

}  // namespace

std::string_view Incoming::host() const {
    return message[http::field::host];
}

bool same_origin(std::string_view origin, std::string_view host) {
    if (host.empty()) return false;
    const std::string own = lower(origin);
    return own == "http://" + lower(host) || own == "https://" + lower(host);
}

Routed route(const Incoming& in, const ClassroomView& view) {
    const HttpRequest& m = in.message;
    // A body's length told two ways, or a coding the server does not speak, may be read
    // otherwise by a proxy in front: refused, whatever the path.
    const auto coding = m.find(http::field::transfer_encoding);
    if (coding != m.end() &&
        (m.count(http::field::transfer_encoding) > 1 || lower(coding->value()) != "chunked" ||
         m.count(http::field::content_length) != 0)) {
        Routed r = reply(text_reply(status::bad_request, "Bad request.\n"));
        r.close = true;
        return r;
    }
    // Another site's name that leads here (DNS rebinding) gets nothing, before anything else.
    if (!view.names || !view.names->allows(in.host())) {
        Routed r = reply(text_reply(status::misdirected_request,
                                    "This server does not answer for that name.\n"));
        r.close = true;
        return r;
    }
    const std::string_view path = path_of(m.target());
    if (path == play_path && boost::beast::websocket::is_upgrade(m)) return play(in, view);
    // Everything under the teacher's path, and the path itself, needs the key first.
    if (path.substr(0, teacher_path.size()) == teacher_path) return teacher(in, view, path);
    if (path == play_path)
        return reply(text_reply(status::upgrade_required,
                                "This is where the page plays, over a WebSocket.\n"));
    const bool is_scores = path == scores_json_path;
    const WebFile* entry = web_file_for(m.target());
    const auto file = entry ? view.files.find(std::string(entry->path)) : view.files.end();
    if (!is_scores && file == view.files.end())
        return reply(text_reply(status::not_found, "Not found.\n"));
    if (!reads(m)) return not_allowed("GET, HEAD");
    if (is_scores)
        return reply(json_reply(
            status::ok, "{\"players\":" + std::to_string(view.players + view.other_players) + "," +
                            view.places() + view.live_projector() + "}"));
    // Revalidated at each load (Cache-Control: no-cache): unchanged, it costs no body.
    std::string tag = etag_of(file->second);
    if (names_tag(m[http::field::if_none_match], tag))
        return reply({status::not_modified, std::string(entry->content_type), "", {{"ETag", tag}}});
    return reply({status::ok, std::string(entry->content_type), file->second, {{"ETag", tag}}});
}

}  // namespace quarn
