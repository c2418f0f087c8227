target_sources(quarn_tests PRIVATE serve/companion_test.cpp serve/event_log_test.cpp serve/live_host_test.cpp serve/live_relay_test.cpp
    serve/request_rules_test.cpp serve/json_test.cpp serve/routes_test.cpp
    serve/teacher_key_test.cpp serve/wrong_keys_test.cpp serve/connection_caps_test.cpp)
target_link_libraries(quarn_tests PRIVATE quarn_serve)
# The server as a browser meets it, over loopback: a test program of its own, with the client.
find_package(Boost 1.81 REQUIRED CONFIG COMPONENTS headers)
find_package(Threads REQUIRED)
add_executable(quarn_serve_tests serve/server_test.cpp serve/strangers_test.cpp)
target_include_directories(quarn_serve_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarn_serve_tests PRIVATE quarn_beast GTest::gtest
    GTest::gtest_main)
target_compile_definitions(quarn_serve_tests PRIVATE QUARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUARN_PROGRAM="$<TARGET_FILE:quarn-drill>")
add_dependencies(quarn_serve_tests quarn-drill)
gtest_discover_tests(quarn_serve_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${QUARN_TEST_TIMEOUT})
# One class on three servers behind nginx (several_servers.sh makes the hosts, nginx and, for
# the store, PostgreSQL; several_servers_test.cpp plays the pages through them).
add_executable(quarn_several_servers_tests serve/several_servers_test.cpp)
target_include_directories(quarn_several_servers_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarn_several_servers_tests PRIVATE quarn_beast GTest::gtest
    GTest::gtest_main)
add_dependencies(quarn_several_servers_tests quarn-drill)
foreach(mode proxy store)
    add_test(NAME serve.several_servers.${mode}
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/serve/several_servers.sh
                $<TARGET_FILE:quarn-drill> $<TARGET_FILE:quarn_several_servers_tests>
                ${PROJECT_SOURCE_DIR} ${mode})
    set_tests_properties(serve.several_servers.${mode} PROPERTIES LABELS serve
        SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()
