target_sources(quarn PRIVATE
    duel/drill.cpp
    duel/final.cpp
    duel/setup.cpp
)
