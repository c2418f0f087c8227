target_sources(quarn PRIVATE
    drill/answer_entry.cpp
    drill/live_drill.cpp
    drill/next_drill_menu.cpp
    drill/one_player_game.cpp
    drill/ready_screen.cpp
)
