target_sources(quarn PRIVATE
    flow/ending.cpp
    flow/instructions.cpp
    flow/new_game.cpp
    flow/steps.cpp
    flow/title.cpp
)
