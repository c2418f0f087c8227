target_sources(quarn PRIVATE
    console/console.cpp
    console/frame.cpp
    console/key.cpp
    console/screen.cpp
    console/scripted_platform.cpp
)
