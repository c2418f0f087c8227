# Run by `cmake --install` (and by cpack): fills in the files that name the places of this
# install, the manual page and, in the Debian layout, the menu entry, so that an install with
# --prefix DIR names DIR rather than the prefix the build was configured with; then installs
# them, the manual page compressed in the Debian layout.
# Set before it: QUARN_TEMPLATES (the source folder), QUARN_PLACED_WORK (a folder of the build
# tree), PROJECT_VERSION, QUARN_INSTALL_BINDIR, _DATADIR, _DOCDIR, _MANDIR, _APPDIR (empty: no
# menu entry), QUARN_LICENSE_FILE, QUARN_CHANGES_FILE, QUARN_GZIP (empty: a plain page).
get_filename_component(quarn_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(quarn_prefix STREQUAL "/")
    set(quarn_prefix "")
endif()
set(QUARN_PROGRAM "${quarn_prefix}/${QUARN_INSTALL_BINDIR}/quarn-drill")
set(QUARN_DATA_DIR "${quarn_prefix}/${QUARN_INSTALL_DATADIR}")
set(QUARN_DOC_DIR "${quarn_prefix}/${QUARN_INSTALL_DOCDIR}")
set(quarn_readable FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(quarn_page "${QUARN_PLACED_WORK}/quarn-drill.6")
configure_file("${QUARN_TEMPLATES}/man/quarn-drill.6" "${quarn_page}" @ONLY)
if(QUARN_GZIP)
    # -n leaves the name and time out of the header, so the same page makes the same bytes.
    execute_process(COMMAND "${QUARN_GZIP}" -9nf "${quarn_page}" RESULT_VARIABLE quarn_failed)
    if(quarn_failed)
        message(FATAL_ERROR "gzip could not compress ${quarn_page}")
    endif()
    set(quarn_page "${quarn_page}.gz")
endif()
file(INSTALL "${quarn_page}" DESTINATION "${quarn_prefix}/${QUARN_INSTALL_MANDIR}/man6"
    ${quarn_readable})

if(QUARN_INSTALL_APPDIR)
    set(quarn_entry "${QUARN_PLACED_WORK}/quarn-drill.desktop")
    configure_file("${QUARN_TEMPLATES}/packaging/quarn-drill.desktop.in" "${quarn_entry}" @ONLY)
    file(INSTALL "${quarn_entry}" DESTINATION "${quarn_prefix}/${QUARN_INSTALL_APPDIR}"
        ${quarn_readable})
endif()
