# cpack -G DEB: a Debian package of what cmake --install puts in place.
set(CPACK_PACKAGE_NAME "vesk-item")
set(CPACK_PACKAGE_VENDOR "The Vesk_Item developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "The Vesk_Item developers <vesk-item@localhost>")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Keeps the inventory of in-game items held by the many characters of one player: who holds
what, how many, and moving items between characters. Korean user interface.")
# The libraries the program links come from dpkg-shlibdeps; Qt loads its window-system plugin
# at run time, which no link shows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")

set(CPACK_GENERATOR DEB)
include(CPack)
