target_sources(quarn_tests PRIVATE
    app/command_test.cpp
    app/options_test.cpp
    app/playing_folder_test.cpp
)
