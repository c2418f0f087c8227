target_sources(quarn PRIVATE
    app/command.cpp
    app/options.cpp
    app/playing_folder.cpp
    app/translation.cpp
)
