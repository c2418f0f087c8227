target_sources(quarn_tests PRIVATE
    data/failing_files_test.cpp
    data/file_lock_test.cpp
    data/file_replace_test.cpp
    data/free_name_copy_test.cpp
    data/high_score_file_test.cpp
    data/record_file_test.cpp
    data/results_file_test.cpp
    data/run_counter_test.cpp
    data/shared_folder_test.cpp
    data/verse_bank_test.cpp
    data/waiting_together_test.cpp
)

# The supplied verse banks are made from their lists by tools/make_verse_bank.
add_test(NAME VerseBankFiles.MadeFromTheirLists
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/data/verse_banks_test.sh ${PROJECT_SOURCE_DIR})

# The game run by two users who share a folder (needs root; skipped otherwise).
add_test(NAME SharedFolder.TheGameRunByTwoUsers
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/data/shared_folder_game.sh $<TARGET_FILE:quarn-drill>)
set_tests_properties(SharedFolder.TheGameRunByTwoUsers PROPERTIES SKIP_RETURN_CODE 77)
