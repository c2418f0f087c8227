target_sources(quarn_tests PRIVATE
    scores/high_score_entry_test.cpp
    scores/high_score_game_test.cpp
    scores/high_score_list_test.cpp
    scores/high_score_race_test.cpp
    scores/list_actions_test.cpp
)

# A process killed at any moment of a rewrite leaves the old list or the new one.
add_executable(high_score_rewrite_loop scores/rewrite_loop.cpp)
target_link_libraries(high_score_rewrite_loop PRIVATE quarn)
add_test(NAME HighScoreRewrite.SurvivesKillAtAnyMoment
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scores/rewrite_kill_test.sh
            $<TARGET_FILE:high_score_rewrite_loop>)
