#include "serve/teacher_actions.hpp"

#include <charconv>

#include "app/command.hpp"
#include "base/program_end.hpp"
#include "console/web/web_messages.hpp"
#include "data/fatal_error.hpp"
#include "data/high_score_file.hpp"
#include "scores/list_actions.hpp"
#include "serve/json.hpp"

namespace quarn {

namespace http = boost::beast::http;

Reply carry_out(const ListAction& action, const std::filesystem::path& folder,
                const std::optional<std::string>& fresh_list, const Cancel& cancel) {
    try {
        if (!action.remove) {
            if (!fresh_list)
                return error_reply(http::status::internal_server_error,
                                   "The supplied TOP.DAT is not there to start a new list with.");
            const std::string backup = start_new_list(folder, *fresh_list, &cancel);
            return json_reply(http::status::ok, "{\"backup\":" + json_string(backup) + "}");
        }
        const bool removed = remove_high_score(
            folder, action.place,
            [&](const HighScoreEntry& e) {
                const HighScoreRow shown = high_score_row(action.place, e);
                return cp437_text(shown.name) == action.name && shown.score == action.score;
            },
            &cancel);
        if (!removed)
            return error_reply(http::status::conflict, "The list has changed; look again.");
        return json_reply(http::status::ok, "{\"removed\":" + std::to_string(action.place) + "}");
    } catch (const FatalError& e) {
        return error_reply(http::status::internal_server_error, report_line(e, folder));
    } catch (const ProgramEnd&) {
        return error_reply(http::status::service_unavailable, "The server is stopping.");
    } catch (const std::exception& e) {
        return error_reply(http::status::internal_server_error, e.what());
    }
}

std::string reply_text(const Reply& reply) {
    return std::to_string(static_cast<unsigned>(reply.status)) + "\n" + reply.type + "\n" +
           reply.body;
}

std::optional<Reply> reply_of_text(std::string_view text) {
    const std::size_t first = text.find('\n');
    const std::size_t second = first == std::string_view::npos ? first : text.find('\n', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    unsigned code = 0;
    const auto r = std::from_chars(text.data(), text.data() + first, code);
    if (r.ec != std::errc() || r.ptr != text.data() + first || code < 100 || code > 599)
        return std::nullopt;
    return Reply{static_cast<http::status>(code),
                 std::string(text.substr(first + 1, second - first - 1)),
                 std::string(text.substr(second + 1)),
                 {}};
}

}  // namespace quarn
