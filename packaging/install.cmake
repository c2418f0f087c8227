# What an install holds besides the program and its data files: the manual page, the licence
# and the changes of each release, and, in the Debian layout, the menu entry. Debian wants the
# manual page and the changes compressed and the licence in its machine-readable form.
set(QUARN_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/quarn-drill)
set(QUARN_MAINTAINER "Quendrix Software <packages@quendrix-software.example>" CACHE STRING
    "The maintainer named in the package and its changelog")
# The manual page names the installed places.
set(QUARN_PROGRAM ${CMAKE_INSTALL_PREFIX}/${QUARN_INSTALL_BINDIR}/quarn-drill)
set(QUARN_DOC_DIR ${CMAKE_INSTALL_PREFIX}/${QUARN_INSTALL_DOCDIR})
if(QUARN_DEBIAN_LAYOUT)
    set(QUARN_LICENSE_FILE copyright)
    set(QUARN_CHANGES_FILE changelog.gz)
else()
    set(QUARN_LICENSE_FILE LICENSE)
    set(QUARN_CHANGES_FILE NEWS)
endif()
configure_file(man/quarn-drill.6 ${CMAKE_BINARY_DIR}/quarn-drill.6 @ONLY)

if(NOT QUARN_DEBIAN_LAYOUT)
    install(FILES ${CMAKE_BINARY_DIR}/quarn-drill.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    install(FILES LICENSE NEWS DESTINATION ${QUARN_INSTALL_DOCDIR})
    return()
endif()

find_program(QUARN_GZIP gzip REQUIRED)
set(here ${CMAKE_CURRENT_LIST_DIR})
set(out ${CMAKE_BINARY_DIR}/packaging)
# -n leaves the name and time out of the header, so the same page makes the same bytes.
add_custom_command(OUTPUT ${out}/quarn-drill.6.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/quarn-drill.6 ${out}/quarn-drill.6
    COMMAND ${QUARN_GZIP} -9nf ${out}/quarn-drill.6
    DEPENDS ${CMAKE_BINARY_DIR}/quarn-drill.6 VERBATIM)
add_custom_command(OUTPUT ${out}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DNEWS=${PROJECT_SOURCE_DIR}/NEWS -DOUTPUT=${out}/changelog
        -DPACKAGE=quarn-drill -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${QUARN_MAINTAINER}
        -P ${here}/news_to_changelog.cmake
    COMMAND ${QUARN_GZIP} -9nf ${out}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/NEWS ${here}/news_to_changelog.cmake VERBATIM)
add_custom_target(quarn_debian_docs ALL DEPENDS ${out}/quarn-drill.6.gz ${out}/changelog.gz)

# The copyright file holds the licence's text as LICENSE words it, from its permission
# sentence on (the copyright line is the file's own Copyright field).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(FIND "${license}" "Permission is hereby granted" start)
if(start LESS 0)
    message(FATAL_ERROR "LICENSE: no \"Permission is hereby granted\" sentence to copy")
endif()
string(SUBSTRING "${license}" ${start} -1 license)
string(STRIP "${license}" license)
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " QUARN_LICENSE_TEXT " ${license}")
configure_file(${here}/copyright.in ${out}/copyright @ONLY)
configure_file(${here}/quarn-drill.desktop.in ${out}/quarn-drill.desktop @ONLY)

install(FILES ${out}/quarn-drill.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${out}/copyright ${out}/changelog.gz DESTINATION ${QUARN_INSTALL_DOCDIR})
install(FILES ${out}/quarn-drill.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
