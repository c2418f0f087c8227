# The bank builder: its first-word rule everywhere, and the builder itself on Debian's three
# Bible modules where it is built and they are installed.
target_sources(quarn_tests PRIVATE bank/first_word_test.cpp)
target_link_libraries(quarn_tests PRIVATE quarn_bank_words)

if(TARGET quarn-bank)
    set(bank_program $<TARGET_FILE:quarn-bank>)
else()
    set(bank_program "")
endif()
foreach(module kjv web rv1909 refusals about books psalms)
    add_test(NAME bank_${module}
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/bank/modules.sh ${module} "${bank_program}"
            ${PROJECT_SOURCE_DIR})
    set_tests_properties(bank_${module} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()

# Small modules the test makes with osis2mod: what the builder makes of them, and says.
foreach(check titles locked testament synodal)
    add_test(NAME bank_small_${check}
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/bank/small_modules.sh ${check} "${bank_program}")
    set_tests_properties(bank_small_${check} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
