# The store against a real PostgreSQL: a test program of its own, whose tests need the fixture.
add_executable(quarn_store_tests store/store_test.cpp store/store_command_test.cpp)
target_include_directories(quarn_store_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarn_store_tests PRIVATE quarn GTest::gtest GTest::gtest_main)
gtest_discover_tests(quarn_store_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${QUARN_TEST_TIMEOUT} FIXTURES_REQUIRED postgres
    ENVIRONMENT QUARN_TEST_POSTGRES=${QUARN_POSTGRES_INFO})
