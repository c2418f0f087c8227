/*
 * Collects one answer key by key while the timer's handler runs the countdown. Each key is
 * capitalised, echoed at echo_column and appended to the text, and Backspace takes the latest one
 * back. Column, key count and text must move together, because the next echo and the next erasure
 * both rely on them.
 */
#include "drill/answer_entry.hpp"

#include <algorithm>

namespace quarn {

AnswerEntry new_answer_entry(const EditorParams& params) {
    AnswerEntry e;
    e.echo_column = params.first_column;
    return e;
}

namespace {

void erase_last(Screen& s, AnswerEntry& e) {
    print_at(s, answer_row, e.echo_column - 1, colour::black, colour::cyan, " ");
    --e.echo_column;
    --e.key_count;
    // key_count runs one ahead of the keys typed: after two letters it is 3, the decrement above
    // makes it 2, and the text is cut to 1 character.
    e.text.resize(std::min(e.text.size(), static_cast<std::size_t>(e.key_count - 1)));
}

void echo(Screen& s, const AnswerEntry& e, const EditorParams& params) {
    if (!params.place_before_poll) {
        move_cursor(s, answer_row, e.echo_column);
        set_colors(s, colour::white, colour::blue);
    }
    if (params.echo_line_end)
        print_line(s, e.last_key.text());
    else
        print_text(s, e.last_key.text());
}

}  // namespace

AnswerEnd read_answer(Console& c, AnswerEntry& e, const EditorParams& params,
                      const TickTimer::Handler& on_tick) {
    Screen& s = c.screen;
    // A pasted answer fills the answer; what is left of it when the answer ends is dropped.
    const PasteField takes_a_paste(c);
    std::function<void()> before_poll;
    if (params.place_before_poll)
        before_poll = [&] {
            move_cursor(s, answer_row, e.echo_column);
            set_colors(s, colour::white, colour::blue);
        };
    for (;;) {
        c.timer.arm(1, on_tick);
        c.timer.enable();
        for (;;) {
            const std::optional<Key> key = next_key(c, before_poll);
            if (!key) return AnswerEnd::time_up;
            e.last_key = to_capital(*key);
            if (e.last_key != keys::backspace) break;
            // Nothing typed: nothing to erase, so the key is dropped.
            if (e.key_count > 1) erase_last(s, e);
        }
        echo(s, e, params);
        ++e.echo_column;
        e.text += e.last_key.text();
        // The finishing key has been echoed and appended by now. With a limit of 20, the 20th key
        // ends the entry.
        if (e.last_key == keys::enter || e.key_count == params.key_limit)
            return AnswerEnd::finished;
        ++e.key_count;
    }
}

}  // namespace quarn
