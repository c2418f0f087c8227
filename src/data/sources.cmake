target_sources(quarn PRIVATE
    data/data_path.cpp
    data/fatal_error.cpp
    data/file_append.cpp
    data/file_bytes.cpp
    data/file_lock.cpp
    data/file_names.cpp
    data/file_replace.cpp
    data/free_name_copy.cpp
    data/high_score_file.cpp
    data/record_file.cpp
    data/results_file.cpp
    data/run_counter.cpp
    data/supplied_files.cpp
    data/temp_file.cpp
    data/verse_bank.cpp
)
