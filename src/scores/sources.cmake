target_sources(quarn PRIVATE
    scores/high_score_steps.cpp
    scores/list_actions.cpp
)
