target_sources(quarn PRIVATE
    verses/random_generator.cpp
    verses/verse_picker.cpp
)
