target_sources(quarn PRIVATE
    flow/placeholders.cpp
    flow/steps.cpp
    flow/title.cpp
)
