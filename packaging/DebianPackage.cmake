# The Debian package: `cpack -G DEB` in the build folder makes
# burrowly-channel_<version>_<arch>.deb from the same install rules as `cmake --install`.
set(BURROWLY_PACKAGE_MAINTAINER "Burrowly Channel maintainers <companion@burrowly.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME burrowly-channel)
set(CPACK_PACKAGE_VENDOR Larkspan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BURROWLY_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion of Burrowly Channel")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows a desktop notification for every chat @-mention that the Burrowly Channel daemon\n\
files, keeps the inbox of mentions in the system tray, in an inbox panel toggled with\n\
Ctrl+Alt+P and in a desktop pet, and lets a local drafting agent write replies that are\n\
sent only after an explicit confirmation. It reads the daemon's files and acts through\n\
the daemon's command-line program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Staged through DESTDIR, so install scripts see the prefix the package installs to: the
# D-Bus service file names the binary by its final path.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME burrowly-channel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BURROWLY_PACKAGE_MAINTAINER}")
# Library dependencies come from dpkg-shlibdeps (dpkg-dev) reading the binary; what the
# binary loads or uses at run time without linking it is named here: Qt's xcb platform
# plugin, a font that has the Chinese interface texts, a colour emoji font for the emoji in
# messages, and the freedesktop sounds.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk, fonts-noto-color-emoji, sound-theme-freedesktop")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")

include(CPack)
