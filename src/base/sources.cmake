target_sources(quarn PRIVATE
    base/number_text.cpp
    base/stop_signal.cpp
)
