target_sources(quarn PRIVATE
    console/alt_keys.cpp
    console/console.cpp
    console/cp437.cpp
    console/frame.cpp
    console/key.cpp
    console/line_entry.cpp
    console/screen.cpp
    console/session.cpp
    console/scripted_platform.cpp
    console/tick_timer.cpp
)
