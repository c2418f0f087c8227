# The bank builder's Debian package, quarn-drill-bank, beside the game's: the builder links the
# SWORD library, which dpkg-shlibdeps would make a dependency of any package holding it, so it
# has a package of its own and the game's needs none of the library. Included by the game's
# packaging before CPack; does nothing where the builder is not built.
if(NOT TARGET quarn-bank OR NOT QUARN_DEBIAN_LAYOUT)
    return()
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified bank)
# Everything not marked otherwise is the game's.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME quarn-drill)
# Each package its own summary line: the shared one would be put before both descriptions.
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION
    "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SUGGESTS quarn-drill-bank)
set(CPACK_DEBIAN_BANK_PACKAGE_NAME quarn-drill-bank)
set(CPACK_DEBIAN_BANK_PACKAGE_SECTION games)
set(CPACK_DEBIAN_BANK_PACKAGE_DEPENDS "quarn-drill (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_BANK_PACKAGE_RECOMMENDS "sword-text-kjv | sword-text-web | sword-text-sparv")
set(CPACK_DEBIAN_BANK_PACKAGE_SUGGESTS "xiphos | bibletime")
set(CPACK_DEBIAN_BANK_DESCRIPTION [=[
verse banks for Bible Quarn Drill from installed Bible modules
The verse-bank builder of Bible Quarn Drill, quarn-bank, makes the game's verse
bank from any Bible module of the SWORD library installed on the machine (the
modules Xiphos, BibleTime and diatheke read), so that players use the Bible
they own: the references in the module's own language and book names, the
first word of each verse as the printed page shows it.
.
quarn-drill --translation lists the installed modules and makes their banks.]=])
