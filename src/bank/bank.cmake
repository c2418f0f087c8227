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
    # Beside the game, where it looks for it, with its manual page (compressed, as Debian
    # wants, in the Debian layout); a package of its own holds them (src/bank/package.cmake).
    # OPTIONAL: a build of the game alone (--target quarn-drill) installs without it.
    install(TARGETS quarn-bank RUNTIME DESTINATION ${QUARN_INSTALL_BINDIR} COMPONENT bank
        OPTIONAL)
    set(bank_page ${PROJECT_SOURCE_DIR}/man/quarn-bank.6)
    if(QUARN_DEBIAN_LAYOUT)
        find_program(QUARN_GZIP gzip REQUIRED)
        set(bank_work ${CMAKE_BINARY_DIR}/packaging/bank)
        file(MAKE_DIRECTORY ${bank_work})
        # -n leaves the name and time out of the header, so the same page makes the same bytes.
        execute_process(COMMAND ${QUARN_GZIP} -9nc ${bank_page}
            OUTPUT_FILE ${bank_work}/quarn-bank.6.gz COMMAND_ERROR_IS_FATAL ANY)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${bank_page})
        set(bank_page ${bank_work}/quarn-bank.6.gz)
        # Its documents are the game's, which it depends on at the same version.
        file(CREATE_LINK quarn-drill ${bank_work}/quarn-drill-bank SYMBOLIC)
        install(FILES ${bank_work}/quarn-drill-bank COMPONENT bank
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc)
    endif()
    install(FILES ${bank_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT bank)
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
