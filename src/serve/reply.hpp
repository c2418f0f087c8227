// A reply as the routes decide it, before it is an HTTP response: its status, type, body and
// any headers of its own.
#pragma once

#include <boost/beast/http/status.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/json.hpp"

namespace quarn {

struct Reply {
    boost::beast::http::status status = boost::beast::http::status::ok;
    std::string type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

inline Reply text_reply(boost::beast::http::status status, std::string body) {
    return {status, "text/plain; charset=utf-8", std::move(body), {}};
}
inline Reply json_reply(boost::beast::http::status status, std::string body) {
    return {status, "application/json", std::move(body), {}};
}
inline Reply error_reply(boost::beast::http::status status, std::string_view text) {
    return json_reply(status, error_json(text));
}

// The key is in the teacher's address: no other site is told it, no cache keeps the pages,
// and no other site's frame shows them.
inline Reply with_teacher_headers(Reply reply) {
    reply.headers.emplace_back("Referrer-Policy", "no-referrer");
    reply.headers.emplace_back("X-Frame-Options", "DENY");
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

}  // namespace quarn
