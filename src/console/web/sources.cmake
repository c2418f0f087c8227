target_sources(quarn_web PRIVATE
    console/web/web_messages.cpp
    console/web/web_platform.cpp
)
