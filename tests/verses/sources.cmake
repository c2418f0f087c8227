target_sources(quarn_tests PRIVATE
    verses/verse_choice_test.cpp
)
