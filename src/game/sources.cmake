target_sources(quarn PRIVATE
    game/game.cpp
)
