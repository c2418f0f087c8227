#include "game/classroom.hpp"

#include "game/game.hpp"

namespace quarn {

void report_status(const Game& g, std::string_view screen) {
    if (!g.classroom || !g.classroom->report) return;
    PlayerStatus status{screen, g.players, 0, {}};
    const bool in_game = screen == status_screens::drill || screen == status_screens::final_score ||
                         screen == status_screens::high_score;
    if (g.players == 1) {
        if (in_game) status.drill = static_cast<int>(g.one_player.drill);
        status.scores = {g.one_player.score, 0};
    } else if (g.players == 2) {
        if (in_game) status.drill = static_cast<int>(g.duel.drill);
        status.scores = g.duel.scores;
    }
    g.classroom->report(status);
}

}  // namespace quarn
