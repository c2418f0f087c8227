target_sources(quarn_tests PRIVATE
    data/file_lock_test.cpp
    data/record_file_test.cpp
    data/run_counter_test.cpp
    data/verse_bank_test.cpp
)
