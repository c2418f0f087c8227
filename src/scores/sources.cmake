target_sources(quarn PRIVATE
    scores/high_score_steps.cpp
)
