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
    # Beside the game, where it looks for it. The game's Debian package does not hold it yet:
    # there the library would become a dependency of the game (dpkg-shlibdeps) and the
    # builder needs a package of its own; `cmake --install BUILD --component bank` puts it in.
    if(QUARN_DEBIAN_LAYOUT)
        install(TARGETS quarn-bank RUNTIME DESTINATION ${QUARN_INSTALL_BINDIR}
            COMPONENT bank EXCLUDE_FROM_ALL)
    else()
        install(TARGETS quarn-bank RUNTIME DESTINATION ${QUARN_INSTALL_BINDIR})
    endif()
else()
    message(STATUS "quarn-bank, the verse-bank builder, is not built: the SWORD library "
                   "(pkg-config sword) is not found; install libsword-dev and pkg-config")
endif()
# The game runs the builder from its own folder, or from where it is installed.
target_compile_definitions(quarn PUBLIC
    QUARN_BANK_PROGRAM="${CMAKE_INSTALL_PREFIX}/${QUARN_INSTALL_BINDIR}/quarn-bank")
# The verse banks are in code page 437, as the game's file format is, which lintian takes for
# a national encoding.
if(QUARN_DEBIAN_LAYOUT)
    string(REGEX REPLACE "^/" "" root_to_data "${CMAKE_INSTALL_PREFIX}/${QUARN_INSTALL_DATADIR}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/quarn-drill.lintian-overrides
        "quarn-drill: national-encoding [${root_to_data}/Quarn-RV1909.Dat]\n")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quarn-drill.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quarn-drill)
endif()
