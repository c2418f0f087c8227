target_sources(quarn PRIVATE
    game/classroom.cpp
    game/game.cpp
    game/game_result.cpp
)
