target_sources(quarn_tests PRIVATE
    flow/command_test.cpp
    flow/fatal_report_test.cpp
    flow/flow_test.cpp
    flow/instructions_test.cpp
    flow/options_test.cpp
    flow/playing_folder_test.cpp
)
