target_sources(quarn_tests PRIVATE
    live/live_calls_test.cpp
    live/live_drill_test.cpp
    live/live_news_test.cpp
)
