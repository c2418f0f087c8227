// What the web platform and the page say to each other: screen updates, the beep, the end of a
// run and the refusal of a full server as JSON text, and the page's keys read back from JSON.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/key.hpp"
#include "console/screen.hpp"

namespace quarn {

// The largest message the page may send; anything longer is refused unread.
inline constexpr std::size_t max_page_message = 64;

// The text cursor as the page shows it: hidden, or a shape at a cell.
struct PageCursor {
    CursorShape shape = CursorShape::hidden;
    int row = 1;
    int col = 1;
    friend bool operator==(const PageCursor&, const PageCursor&) = default;
};

// Where and how the screen's cursor shows; a hidden cursor has no place.
PageCursor page_cursor(const Screen& screen);

// The update that takes the page from `shown` to `screen`: runs of changed cells of one row and
// one attribute, and the cursor when it changed. Without `shown` (the first message) every row
// is sent whole with the cursor. Empty when nothing changed.
std::string screen_update(const Screen* shown, const Screen& screen);

std::string beep_message();
// "Still here", each way: the server sends it when it has sent nothing else for a while, and
// the page sends it, so that either side sees a stalled connection, which WebSocket pings
// (answered by the browser, unseen by the page) do not show the page.
std::string heartbeat_message();
bool is_heartbeat_message(std::string_view text);
// The run has ended with `status`; `message` is what a terminal run prints on standard error.
std::string end_message(int status, std::string_view message);
std::string full_message();
// A line for the player under the screen, replacing the last one ("" clears it).
std::string note_message(std::string_view text);

// Text as a JSON string, quotes included: valid UTF-8 kept, any other byte as the replacement
// character, so that the page always gets valid text.
std::string json_string(std::string_view text);
// Code page 437 bytes as a JSON string of their glyphs, every byte shown as one (a control
// code too), quotes included.
std::string json_cp437_string(std::string_view bytes);

// The key of one message from the page, or none when the message is not a key message.
std::optional<Key> parse_key_message(std::string_view text);

}  // namespace quarn
