target_sources(quarn_terminal PRIVATE
    console/terminal/terminal_platform.cpp
)
