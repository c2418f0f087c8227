# End-to-end tests: shell scripts beside this file that run a built program in tmux through
# lib.sh. Each gets the program and the repo as arguments and exits 77 when tmux is missing.

# A stand-in game that shows the code of every key it reads (see key_probe.cpp).
add_executable(quarn_key_probe ${CMAKE_CURRENT_LIST_DIR}/key_probe.cpp)
target_link_libraries(quarn_key_probe PRIVATE quarn quarn_terminal)

# quarn_e2e_test(NAME TARGET): tests/e2e/NAME.sh run on TARGET's binary.
function(quarn_e2e_test name target)
    add_test(NAME e2e.${name}
        COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name}.sh $<TARGET_FILE:${target}>
                ${PROJECT_SOURCE_DIR})
    set_tests_properties(e2e.${name} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 180)
endfunction()

quarn_e2e_test(title_screen quarn-drill)
quarn_e2e_test(instructions_and_exit quarn-drill)
quarn_e2e_test(fatal_report quarn-drill)
quarn_e2e_test(one_player_game quarn-drill)
quarn_e2e_test(two_player_game quarn-drill)
quarn_e2e_test(ways_out quarn-drill)
quarn_e2e_test(terminal_types quarn-drill)
quarn_e2e_test(resize quarn-drill)
quarn_e2e_test(keys quarn_key_probe)
quarn_e2e_test(probe_ways_out quarn_key_probe)
quarn_e2e_test(colours quarn_key_probe)
quarn_e2e_test(high_score_break quarn-drill)
quarn_e2e_test(paste quarn-drill)
quarn_e2e_test(resize_in_drill quarn-drill)
quarn_e2e_test(key_decoding quarn_key_probe)
quarn_e2e_test(alt_and_symbols quarn-drill)
quarn_e2e_test(spelling quarn-drill)
quarn_e2e_test(redraw_colours quarn-drill)
quarn_e2e_test(cursor_parking quarn-drill)
quarn_e2e_test(file_size_limit quarn-drill)
quarn_e2e_test(fifo_data_file quarn-drill)
quarn_e2e_test(per_user_folder quarn-drill)
quarn_e2e_test(translation quarn-drill)
quarn_e2e_test(esc_twice quarn-drill)
quarn_e2e_test(cr_lf_enter quarn-drill)
quarn_e2e_test(keypad_digits quarn-drill)
quarn_e2e_test(module_translation quarn-drill)
