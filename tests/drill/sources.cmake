target_sources(quarn_tests PRIVATE
    drill/answer_entry_test.cpp
    drill/live_drill_test.cpp
    drill/next_drill_menu_test.cpp
    drill/one_player_game_test.cpp
    drill/spelling_test.cpp
)
