# Tests of the page that plays the game in a browser: node's test runner on the page script's
# pure parts, and Debian's chromium, driven by puppeteer-core, playing the real program. The
# web.modules fixture installs puppeteer-core with npm from the committed lock file.
find_program(QUARN_NODE node)
if(NOT QUARN_NODE)
    message(STATUS "node not found: the page's tests are left out")
    return()
endif()

add_test(NAME web.page COMMAND ${QUARN_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/page_test.js
    ${CMAKE_CURRENT_LIST_DIR}/pages_test.js)
set_tests_properties(web.page PROPERTIES LABELS web)

set(quarn_web_modules ${CMAKE_CURRENT_BINARY_DIR}/web-modules)
add_test(NAME web.modules
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_modules.sh ${quarn_web_modules})
set_tests_properties(web.modules PROPERTIES LABELS web FIXTURES_SETUP web_modules TIMEOUT 300)

# The browser tests: each file starts its own server and browser; 77 is a skip (no chromium,
# no puppeteer-core).
set(quarn_web_env QUARN_DRILL=$<TARGET_FILE:quarn-drill>
    NODE_PATH=${quarn_web_modules}/node_modules)
foreach(name game ends look join classroom projector teacher spelling typing connection
        listen paste live history viewport)
    add_test(NAME web.${name} COMMAND ${QUARN_NODE} ${CMAKE_CURRENT_LIST_DIR}/${name}_test.js)
    set_tests_properties(web.${name} PROPERTIES
        LABELS web FIXTURES_REQUIRED web_modules SKIP_RETURN_CODE 77 TIMEOUT 300
        ENVIRONMENT "${quarn_web_env}")
endforeach()
