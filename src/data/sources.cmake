target_sources(quarn PRIVATE
    data/fatal_error.cpp
    data/file_io.cpp
    data/file_lock.cpp
    data/file_names.cpp
    data/high_score_file.cpp
    data/record_file.cpp
    data/results_file.cpp
    data/run_counter.cpp
    data/supplied_files.cpp
    data/verse_bank.cpp
)
