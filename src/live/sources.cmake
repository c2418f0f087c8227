target_sources(quarn PRIVATE
    live/live_calls.cpp
    live/live_news.cpp
    live/live_drill.cpp
)
