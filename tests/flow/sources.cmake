target_sources(quarn_tests PRIVATE
    flow/flow_test.cpp
)
