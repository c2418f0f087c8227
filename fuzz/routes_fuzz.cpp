// Any bytes as a request to the server: parsed as its sessions parse one (the same header and
// body limits), and a whole request routed against a classroom, the server's own names and a
// teacher's door (its key, its sessions, its slow-down) included. No crash, no hang, and every
// reply is one the server can send.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "serve/routes.hpp"

namespace {

namespace http = boost::beast::http;

const std::map<std::string, std::string> files = {
    {"/", "<html>"}, {"/quarn.js", "js"}, {"/teacher", "<html>teacher"}};
// The names of a server at 127.0.0.1: the address and localhost.
const quarn::HostNames names({"127.0.0.1", "localhost"});

void check(const quarn::Routed& r) {
    const unsigned status = static_cast<unsigned>(r.reply.status);
    if (r.then == quarn::Routed::Then::reply && (status < 200 || status > 599)) std::abort();
    if (r.then == quarn::Routed::Then::act && r.action.remove &&
        (r.action.place < 0 || r.action.place > 9999))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(8 * 1024);
    parser.body_limit(1024);
    parser.eager(true);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(data, size), ec);
    if (ec || !parser.is_done()) return 0;
    const quarn::HttpRequest& m = parser.get();
    // A door of its own for each input, so that one input's wrong keys do not slow the next's.
    std::ostringstream log;
    quarn::TeacherDoor door("0123456789abcdef0123456789abcdef", log,
                            quarn::TeacherDoor::Clock::time_point{});
    for (const bool acting : {false, true}) {
        const quarn::ClassroomView view{files,
                                        1,
                                        acting ? 1u : 2u,
                                        acting,
                                        [] { return std::string(R"("shown":10,"places":[])"); },
                                        [] { return std::string("[]"); },
                                        [](std::string&) -> std::optional<std::string> {
                                            return std::string("time,joining name\r\nt,'=A\r\n");
                                        },
                                        [] { return std::string(); },
                                        [] { return std::string(); },
                                        &names,
                                        &door,
                                        quarn::TeacherDoor::Clock::time_point{}};
        check(quarn::route({m, "127.0.0.1"}, view));
    }
    return 0;
}
