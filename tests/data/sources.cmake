target_sources(quarn_tests PRIVATE
    data/record_file_test.cpp
)
