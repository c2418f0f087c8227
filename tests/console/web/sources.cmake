target_sources(quarn_tests PRIVATE console/web/web_messages_test.cpp)
target_link_libraries(quarn_tests PRIVATE quarn_web)
