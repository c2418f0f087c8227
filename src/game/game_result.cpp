#include "game/game_result.hpp"

#include <ctime>

#include "base/utf8.hpp"
#include "console/cp437.hpp"

namespace quarn {

namespace {

// A name typed in the game is code page 437 bytes; the file is UTF-8. Every byte becomes its
// glyph, so no control code reaches the spreadsheet.
std::string unicode_name(std::string_view typed) {
    std::string out;
    for (const char c : typed) append_utf8(out, cp437_unicode[static_cast<unsigned char>(c)]);
    return out;
}

}  // namespace

GameResult game_result(const Game& g, bool entered_list) {
    GameResult r;
    r.time = std::time(nullptr);
    if (g.classroom) r.joining_name = g.classroom->joining_name;
    r.entered_list = entered_list;
    if (g.players == 2) {
        r.players = 2;
        r.names = {unicode_name(g.duel.names[0]), unicode_name(g.duel.names[1])};
        r.scores = g.duel.scores;
        r.right = g.duel.right;
    } else {
        r.players = 1;
        r.scores = {g.one_player.score, 0};
        r.right = {g.one_player.right, 0};
    }
    return r;
}

void record_result(const Game& g, bool entered_list) {
    if (!g.classroom || !g.saving) return;
    if (const ClassStore* store = class_store(g))
        return store->record(game_result(g, entered_list));
    append_result(g.folder, game_result(g, entered_list), &g.cancel);
}

}  // namespace quarn
