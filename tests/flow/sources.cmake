target_sources(quarn_tests PRIVATE
    flow/flow_test.cpp
    flow/install_hint_test.cpp
    flow/playing_folder_test.cpp
)
