# Read by cpack for each generator: a Debian package holds the Debian layout only.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_QUARN_DEBIAN_LAYOUT)
    message(FATAL_ERROR "quarn-drill: a Debian package is made from a build configured with "
        "-DCMAKE_INSTALL_PREFIX=/usr; this one installs into ${CPACK_QUARN_INSTALL_PREFIX} "
        "without the Debian layout")
endif()
