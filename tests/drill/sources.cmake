target_sources(quarn_tests PRIVATE
    drill/tick_timer_test.cpp
)
