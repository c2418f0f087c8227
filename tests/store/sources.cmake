# The store against a real PostgreSQL: a test program of its own, whose tests need the fixture.
add_executable(quarn_store_tests store/store_test.cpp store/store_command_test.cpp
    store/store_requests_test.cpp store/live_store_test.cpp)
target_include_directories(quarn_store_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarn_store_tests PRIVATE quarn GTest::gtest GTest::gtest_main)
gtest_discover_tests(quarn_store_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${QUARN_TEST_TIMEOUT} FIXTURES_REQUIRED postgres
    ENVIRONMENT QUARN_TEST_POSTGRES=${QUARN_POSTGRES_INFO})

# Servers sharing one store: the real program, with the client of the server's own tests.
add_executable(quarn_served_store_tests store/served_store_test.cpp)
target_include_directories(quarn_served_store_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarn_served_store_tests PRIVATE quarn quarn_beast GTest::gtest
    GTest::gtest_main)
target_compile_definitions(quarn_served_store_tests PRIVATE
    QUARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUARN_PROGRAM="$<TARGET_FILE:quarn-drill>")
add_dependencies(quarn_served_store_tests quarn-drill)
gtest_discover_tests(quarn_served_store_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${QUARN_TEST_TIMEOUT} FIXTURES_REQUIRED postgres
    ENVIRONMENT QUARN_TEST_POSTGRES=${QUARN_POSTGRES_INFO})

# One live drill across servers: the real program on three loopback ports.
add_executable(quarn_cross_live_tests store/cross_live_test.cpp)
target_include_directories(quarn_cross_live_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarn_cross_live_tests PRIVATE quarn quarn_beast GTest::gtest
    GTest::gtest_main)
target_compile_definitions(quarn_cross_live_tests PRIVATE
    QUARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUARN_PROGRAM="$<TARGET_FILE:quarn-drill>")
add_dependencies(quarn_cross_live_tests quarn-drill)
gtest_discover_tests(quarn_cross_live_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${QUARN_TEST_TIMEOUT} FIXTURES_REQUIRED postgres
    ENVIRONMENT QUARN_TEST_POSTGRES=${QUARN_POSTGRES_INFO})
