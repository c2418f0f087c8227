target_sources(quarn_tests PRIVATE
    duel/two_player_test.cpp
)
