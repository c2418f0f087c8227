# What an install holds besides the program and its data files: the manual page, the licence
# and the changes of each release, and, in the Debian layout, the menu entry and its icon. Debian wants the
# manual page and the changes compressed and the licence in its machine-readable form.
set(QUARN_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/quarn-drill)
set(QUARN_MAINTAINER "Quendrix Software <packages@quendrix-software.example>" CACHE STRING
    "The maintainer named in the package and its changelog")
if(QUARN_DEBIAN_LAYOUT)
    set(QUARN_LICENSE_FILE copyright)
    set(QUARN_CHANGES_FILE changelog.gz)
    find_program(QUARN_GZIP gzip REQUIRED)
    set(QUARN_INSTALL_APPDIR ${CMAKE_INSTALL_DATADIR}/applications)
else()
    set(QUARN_LICENSE_FILE LICENSE)
    set(QUARN_CHANGES_FILE NEWS)
    set(QUARN_GZIP "")
    set(QUARN_INSTALL_APPDIR "")
endif()
# The build tree's own manual page, for `man -l BUILD/quarn-drill.6` before any install: it
# names the built program, the copy of the data files the build keeps and the source's
# licence and changes.
block()
    set(QUARN_PROGRAM ${CMAKE_BINARY_DIR}/src/quarn-drill)
    set(QUARN_DATA_DIR ${CMAKE_BINARY_DIR}/share/quarn-drill)
    set(QUARN_DOC_DIR ${PROJECT_SOURCE_DIR})
    set(QUARN_LICENSE_FILE LICENSE)
    set(QUARN_CHANGES_FILE NEWS)
    configure_file(${PROJECT_SOURCE_DIR}/man/quarn-drill.6 ${CMAKE_BINARY_DIR}/quarn-drill.6 @ONLY)
endblock()

# The manual page and the menu entry name the installed places, so they are filled in when
# they are installed.
install(CODE "block()
    set(QUARN_TEMPLATES \"${PROJECT_SOURCE_DIR}\")
    set(QUARN_PLACED_WORK \"${CMAKE_BINARY_DIR}/packaging/placed\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(QUARN_INSTALL_BINDIR \"${QUARN_INSTALL_BINDIR}\")
    set(QUARN_INSTALL_DATADIR \"${QUARN_INSTALL_DATADIR}\")
    set(QUARN_INSTALL_DOCDIR \"${QUARN_INSTALL_DOCDIR}\")
    set(QUARN_INSTALL_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
    set(QUARN_INSTALL_APPDIR \"${QUARN_INSTALL_APPDIR}\")
    set(QUARN_LICENSE_FILE \"${QUARN_LICENSE_FILE}\")
    set(QUARN_CHANGES_FILE \"${QUARN_CHANGES_FILE}\")
    set(QUARN_GZIP \"${QUARN_GZIP}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/install_placed.cmake\")
    endblock()")

if(NOT QUARN_DEBIAN_LAYOUT)
    install(FILES LICENSE NEWS DESTINATION ${QUARN_INSTALL_DOCDIR})
    return()
endif()

set(pkg_in ${CMAKE_CURRENT_LIST_DIR})
set(pkg_out ${CMAKE_BINARY_DIR}/packaging)
add_custom_command(OUTPUT ${pkg_out}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DNEWS=${PROJECT_SOURCE_DIR}/NEWS -DOUTPUT=${pkg_out}/changelog
        -DPACKAGE=quarn-drill -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${QUARN_MAINTAINER}
        -P ${pkg_in}/news_to_changelog.cmake
    COMMAND ${QUARN_GZIP} -9nf ${pkg_out}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/NEWS ${pkg_in}/news_to_changelog.cmake VERBATIM)
add_custom_target(quarn_debian_docs ALL DEPENDS ${pkg_out}/changelog.gz)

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

install(FILES ${pkg_out}/copyright ${pkg_out}/changelog.gz DESTINATION ${QUARN_INSTALL_DOCDIR})
# The menu entry's icon: the title, drawn in the colours of the title screen.
install(FILES ${pkg_in}/quarn-drill.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The service that serves the game to a class: its unit, its settings (a conffile) and the
# maintainer scripts that make its user, folder and key (set in deb.cmake). The unit goes
# under /usr/lib, which systemd reads on Debian 12 and 13 alike.
install(FILES ${pkg_in}/service/quarn-drill.service DESTINATION lib/systemd/system)
install(FILES ${pkg_in}/service/quarn-drill.default DESTINATION /etc/default RENAME quarn-drill)
