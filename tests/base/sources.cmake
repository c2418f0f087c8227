target_sources(quarn_tests PRIVATE
    base/letter_case_test.cpp
    base/token_bucket_test.cpp
)
