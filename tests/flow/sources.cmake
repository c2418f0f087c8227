target_sources(quarn_tests PRIVATE
    flow/fatal_report_test.cpp
    flow/flow_test.cpp
    flow/instructions_test.cpp
)
