target_sources(quarn PRIVATE
    drill/tick_timer.cpp
)
