# The bank builder, quarn-bank: the one program that links the SWORD library, so the game
# itself needs none of it. Built where the library is found.
# The first-word rule needs no library, so its tests run everywhere.
add_library(quarn_bank_words STATIC bank/first_word.cpp)
target_link_libraries(quarn_bank_words PUBLIC quarn)

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(SWORD IMPORTED_TARGET sword)
endif()
if(SWORD_FOUND)
    add_executable(quarn-bank bank/main.cpp bank/bank_builder.cpp)
    target_link_libraries(quarn-bank PRIVATE quarn_bank_words PkgConfig::SWORD)
    # Beside the game, where it looks for it.
    install(TARGETS quarn-bank RUNTIME DESTINATION ${QUARN_INSTALL_BINDIR})
else()
    message(STATUS "quarn-bank, the verse-bank builder, is not built: the SWORD library "
                   "(pkg-config sword) is not found; install libsword-dev and pkg-config")
endif()
# The game runs the builder from its own folder, or from where it is installed.
target_compile_definitions(quarn PUBLIC
    QUARN_BANK_PROGRAM="${CMAKE_INSTALL_PREFIX}/${QUARN_INSTALL_BINDIR}/quarn-bank")
