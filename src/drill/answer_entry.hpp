// The keystroke editor that reads a drill's answer under the running countdown.
//
// Both game modes use it. The one-player drill passes `one_player_editor` and its own tick
// handler; the two-player answer phase passes `two_player_editor` and the answering player's
// tick handler, with an entry made by new_answer_entry(two_player_editor). In either mode a tick
// handler that ends the drill (time up) switches the timer off or holds it, and returns
// TickResult::end_wait; read_answer then gives AnswerEnd::time_up and the caller shows its
// time-up outcome. On AnswerEnd::finished the caller holds the timer (or has its outcome hold
// it) and judges entry.answer().
#pragma once

#include <string>

#include "console/console.hpp"
#include "console/tick_timer.hpp"
#include "game/game.hpp"

namespace quarn {

// The answer line of both drill screens.
inline constexpr int answer_row = 12;

struct EditorParams {
    int key_limit;     // the entry finishes when the key count reaches this
    int first_column;  // echo column of the first key on the answer row
    // true: the cursor is placed and 15 on 1 set at every pass of the wait, before the poll;
    // false: after each key is read, just before its echo.
    bool place_before_poll;
    bool echo_line_end;  // echo with print_line (true) or print_text (false)
};

inline constexpr EditorParams one_player_editor{20, 12, false, true};
inline constexpr EditorParams two_player_editor{15, 6, true, false};

// The most characters an entry hands to the judge: the key that reaches the limit is not one.
constexpr std::size_t longest_answer(const EditorParams& params) {
    return static_cast<std::size_t>(params.key_limit - 1);
}

// An empty entry for a new drill.
AnswerEntry new_answer_entry(const EditorParams& params);

enum class AnswerEnd { finished, time_up };

// Arms (1 second, on_tick) and enables the timer, then echoes and collects keys until Enter or
// the key limit (finished) or until on_tick ends the wait (time_up). Every accepted key but the
// finishing one re-arms the timer; Backspace does not, and with nothing typed it is ignored.
AnswerEnd read_answer(Console& c, AnswerEntry& entry, const EditorParams& params,
                      const TickTimer::Handler& on_tick);

}  // namespace quarn
