target_sources(quarn_tests PRIVATE
    base/letter_case_test.cpp
)
