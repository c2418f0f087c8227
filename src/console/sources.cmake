target_sources(quarn PRIVATE
    console/console.cpp
    console/frame.cpp
    console/key.cpp
    console/line_entry.cpp
    console/screen.cpp
    console/scripted_platform.cpp
    console/stop_signal.cpp
    console/tick_timer.cpp
)
