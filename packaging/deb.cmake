# The Debian package: `cpack -G DEB` in a Release build configured with a /usr prefix makes
# quarn-drill_VERSION_ARCH.deb from the install in the Debian layout.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarn-drill)
set(CPACK_PACKAGE_VENDOR "Quendrix Software")
set(CPACK_PACKAGE_CONTACT "${QUARN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "timed Bible verse-finding quiz for one or two players")
set(CPACK_PACKAGE_DESCRIPTION [=[
Bible Quarn Drill shows a Bible reference; the players look the verse up in
their own printed Bible and type its first word while a countdown runs down
from 100. A correct answer scores the number last shown, and ten drills make
a game.

One player plays for a rating and a place on the high-score list; two players
share the keyboard, and the first to press their buzzer answers. The game
draws a 40 x 25 colour text screen in any terminal and is played from the
keyboard only. The supplied verse banks hold the first words of the New
International Version, the King James Version, the World English Bible and
the Reina-Valera 1909.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries come from the program itself, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The font the page is drawn in (--serve); the page falls back to another without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-pc)
set(CPACK_STRIP_FILES ON)
# Folders 0755 whatever the umask of the machine the package is made on.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Read by cpack itself, so a package is never made from a layout Debian does not use.
set(CPACK_QUARN_DEBIAN_LAYOUT ${QUARN_DEBIAN_LAYOUT})
set(CPACK_QUARN_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake)
# The service's user, folder and key are made at install (adduser), its settings kept as a
# conffile; the bank builder's package has none of these.
set(quarn_service ${CMAKE_CURRENT_LIST_DIR}/service)
set(quarn_control_extra ${quarn_service}/postinst ${quarn_service}/prerm ${quarn_service}/postrm
    ${quarn_service}/conffiles)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
# The bank builder's package beside the game's.
include(${PROJECT_SOURCE_DIR}/src/bank/package.cmake)
if(CPACK_DEB_COMPONENT_INSTALL)
    set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_CONTROL_EXTRA ${quarn_control_extra})
else()
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${quarn_control_extra})
endif()
include(CPack)
