# The packaging scripts, run by cmake -P from shell tests beside this file.
add_test(NAME packaging.news_to_changelog
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/news_to_changelog.sh ${PROJECT_SOURCE_DIR})
