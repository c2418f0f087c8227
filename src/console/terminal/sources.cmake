target_sources(quarn_terminal PRIVATE
    console/terminal/charset.cpp
    console/terminal/colour_mapping.cpp
    console/terminal/glyphs.cpp
    console/terminal/key_decoder.cpp
    console/terminal/renderer.cpp
    console/terminal/terminal_keys.cpp
    console/terminal/terminal_platform.cpp
    console/terminal/terminal_signals.cpp
    console/terminal/terminfo.cpp
    console/terminal/tty_input.cpp
)
