target_sources(quarn PRIVATE
    flow/command.cpp
    flow/ending.cpp
    flow/instructions.cpp
    flow/new_game.cpp
    flow/options.cpp
    flow/playing_folder.cpp
    flow/steps.cpp
    flow/title.cpp
    flow/translation.cpp
)
