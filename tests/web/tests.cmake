# Tests of the page that plays the game in a browser: node's test runner on the page script's
# pure parts.
find_program(QUARN_NODE node)
if(NOT QUARN_NODE)
    message(STATUS "node not found: the page's tests are left out")
    return()
endif()

add_test(NAME web.page COMMAND ${QUARN_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/page_test.js)
set_tests_properties(web.page PROPERTIES LABELS web)
