target_sources(quarn_tests PRIVATE
    console/console_test.cpp
    console/frame_test.cpp
    console/key_decoder_test.cpp
    console/line_entry_test.cpp
    console/screen_test.cpp
    console/terminal/colour_mapping_test.cpp
    console/terminal/game_clock_test.cpp
    console/terminal/glyphs_test.cpp
    console/terminal/renderer_test.cpp
    console/terminal/terminfo_test.cpp
    console/tick_timer_test.cpp
)
# The code page table lives beside the terminal backend.
target_sources(quarn_tests PRIVATE console/cp437_test.cpp)
target_link_libraries(quarn_tests PRIVATE quarn_terminal)
