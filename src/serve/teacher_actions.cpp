/*
 * Carries out a teacher's action on the high-score list, either in the files of a folder or, when
 * a connection string is given, in the store's database, and turns the outcome into an HTTP reply.
 * Both ways start a new list from the supplied bytes, or remove one entry after checking that it
 * is still the one the teacher saw. The exceptions caught on the way become error replies too.
 * Such a reply can then be flattened to text in one process and rebuilt from it in another.
 */
#include "serve/teacher_actions.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>

#include "app/command.hpp"
#include "base/program_end.hpp"
#include "console/web/web_messages.hpp"
#include "data/fatal_error.hpp"
#include "data/file_bytes.hpp"
#include "data/high_score_file.hpp"
#include "scores/list_actions.hpp"
#include "serve/json.hpp"
#include "serve/store_link.hpp"
#include "store/store.hpp"
#include "store/store_requests.hpp"
#include "store/store_retry.hpp"

namespace quarn {

namespace http = boost::beast::http;

namespace {

// The supplied list's bytes as a table, read as the game reads its file.
int table_of(const std::string& bytes, HighScoreTable& table) {
    // A writable array, since mkdtemp replaces the X's in place with the name it made.
    char name[] = "/tmp/quarn-fresh-list-XXXXXX";
    const char* made = ::mkdtemp(name);
    if (!made) fail_file(errno, "reading the supplied TOP.DAT");
    const std::filesystem::path dir = made;
    // Removes the folder on every way out, a throw from the load included. The error_code form
    // keeps the destructor from throwing while another exception unwinds.
    struct Gone {
        std::filesystem::path dir;
        ~Gone() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } gone{dir};
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the load opens the file.
    std::ofstream(dir / "TOP.DAT", std::ios::binary) << bytes;
    return load_high_scores(table, dir, high_score_file);
}

Reply carry_out_in_store(const ListAction& action, const std::optional<std::string>& fresh_list,
                         const std::string& conninfo) {
    // Read before any try: a supplied list that cannot be read is no store's failure.
    HighScoreTable fresh;
    int n = 0;
    if (!action.remove) {
        if (!fresh_list)
            return error_reply(http::status::internal_server_error,
                               "The supplied TOP.DAT is not there to start a new list with.");
        n = table_of(*fresh_list, fresh);
    }
    // One id for every try: an action whose answer was lost with its connection is done once.
    const std::string request = new_request_id();
    // Set inside the retried lambda and read only once `why` has come back empty.
    int kept = 0;
    bool removed = false;
    std::optional<Store> store;
    const std::string why = with_retry(
        store, conninfo,
        [&](Store& s) {
            if (!action.remove) {
                kept = s.new_list(fresh, n, request);
                return;
            }
            removed = s.remove_entry(
                action.place,
                [&](const HighScoreEntry& e) {
                    // The place alone may by now hold another entry, so the name and score the
                    // teacher saw must match as well. The name is converted from CP437 first, to
                    // compare like with like.
                    const HighScoreRow shown = high_score_row(action.place, e);
                    return cp437_text(shown.name) == action.name && shown.score == action.score;
                },
                request);
        },
        log_store_retry);
    if (!why.empty()) return error_reply(http::status::service_unavailable, why);
    // A `kept` of 7 is reported as "quarn_old_lists 7"; 0 gives an empty backup name.
    if (!action.remove)
        return json_reply(
            http::status::ok,
            "{\"backup\":" + json_string(kept ? "quarn_old_lists " + std::to_string(kept) : "") +
                "}");
    if (!removed) return error_reply(http::status::conflict, "The list has changed; look again.");
    return json_reply(http::status::ok, "{\"removed\":" + std::to_string(action.place) + "}");
}

}  // namespace

Reply carry_out(const ListAction& action, const std::filesystem::path& folder,
                const std::optional<std::string>& fresh_list, const Cancel& cancel,
                const std::optional<std::string>& store) {
    // Handlers are tried in order, so the one for std::exception stands last, or it would take any
    // of the others derived from it.
    try {
        if (store) return carry_out_in_store(action, fresh_list, *store);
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
    } catch (const StoreError& e) {
        return error_reply(http::status::service_unavailable, e.what());
    } catch (const ProgramEnd&) {
        return error_reply(http::status::service_unavailable, "The server is stopping.");
    } catch (const std::exception& e) {
        return error_reply(http::status::internal_server_error, e.what());
    }
}

// The body goes last and unescaped, so it may hold newlines; the type may not, as the reader
// splits at the first two.
std::string reply_text(const Reply& reply) {
    return std::to_string(static_cast<unsigned>(reply.status)) + "\n" + reply.type + "\n" +
           reply.body;
}

std::optional<Reply> reply_of_text(std::string_view text) {
    const std::size_t first = text.find('\n');
    // A missing first newline is passed on as npos; adding 1 to it would wrap to 0 and search from
    // the start.
    const std::size_t second = first == std::string_view::npos ? first : text.find('\n', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    unsigned code = 0;
    const auto r = std::from_chars(text.data(), text.data() + first, code);
    // The number must fill the whole first line, so "20x" and an empty line are both refused.
    if (r.ec != std::errc() || r.ptr != text.data() + first || code < 100 || code > 599)
        return std::nullopt;
    // For "200\napplication/json\n{}", `first` is 3 and `second` 20, so the type is the 16
    // characters from 4 and the body starts at 21.
    return Reply{static_cast<http::status>(code),
                 std::string(text.substr(first + 1, second - first - 1)),
                 std::string(text.substr(second + 1)),
                 {}};
}

}  // namespace quarn
