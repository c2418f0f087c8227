target_sources(quarn_tests PRIVATE
    console/console_test.cpp
    console/frame_test.cpp
    console/line_entry_test.cpp
    console/screen_test.cpp
)
