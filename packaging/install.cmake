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
set(pkg_in ${CMAKE_CURRENT_LIST_DIR})
set(pkg_out ${CMAKE_BINARY_DIR}/packaging)
# -n leaves the name and time out of the header, so the same page makes the same bytes.
add_custom_command(OUTPUT ${pkg_out}/quarn-drill.6.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/quarn-drill.6 ${pkg_out}/quarn-drill.6
    COMMAND ${QUARN_GZIP} -9nf ${pkg_out}/quarn-drill.6
    DEPENDS ${CMAKE_BINARY_DIR}/quarn-drill.6 VERBATIM)
add_custom_command(OUTPUT ${pkg_out}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DNEWS=${PROJECT_SOURCE_DIR}/NEWS -DOUTPUT=${pkg_out}/changelog
        -DPACKAGE=quarn-drill -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${QUARN_MAINTAINER}
        -P ${pkg_in}/news_to_changelog.cmake
    COMMAND ${QUARN_GZIP} -9nf ${pkg_out}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/NEWS ${pkg_in}/news_to_changelog.cmake VERBATIM)
add_custom_target(quarn_debian_docs ALL
    DEPENDS ${pkg_out}/quarn-drill.6.gz ${pkg_out}/changelog.gz)

# The copyright file holds the licence's text as LICENSE words it, from its permission
# sentence on (the copyright line is the file's own Copyright field).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE quarn_license)
string(FIND "${quarn_license}" "Permission is hereby granted" quarn_license_start)
if(quarn_license_start LESS 0)
    message(FATAL_ERROR "LICENSE: no \"Permission is hereby granted\" sentence to copy")
endif()
string(SUBSTRING "${quarn_license}" ${quarn_license_start} -1 quarn_license)
string(STRIP "${quarn_license}" quarn_license)
string(REGEX REPLACE "\n\n" "\n.\n" quarn_license "${quarn_license}")
string(REPLACE "\n" "\n " QUARN_LICENSE_TEXT " ${quarn_license}")
configure_file(${pkg_in}/copyright.in ${pkg_out}/copyright @ONLY)
configure_file(${pkg_in}/quarn-drill.desktop.in ${pkg_out}/quarn-drill.desktop @ONLY)

install(FILES ${pkg_out}/quarn-drill.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${pkg_out}/copyright ${pkg_out}/changelog.gz DESTINATION ${QUARN_INSTALL_DOCDIR})
install(FILES ${pkg_out}/quarn-drill.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
