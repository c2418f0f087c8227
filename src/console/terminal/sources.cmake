target_sources(quarn_terminal PRIVATE
    console/terminal/key_decoder.cpp
    console/terminal/terminal_keys.cpp
    console/terminal/terminal_platform.cpp
)
