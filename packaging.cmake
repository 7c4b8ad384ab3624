# The Debian package: cpack -G DEB in a release build gives kalvora_<version>_amd64.deb.
# Library dependencies are read off the binary by dpkg-shlibdeps; the fonts the game
# draws its texts with are the one dependency no binary shows.
set(CPACK_PACKAGE_NAME kalvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kalvora! developers")
set(CPACK_PACKAGE_CONTACT "Kalvora! developers <kalvora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pitch-and-ball strategy game for two sides")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kalvora! is a game for two sides that take turns moving a ball across a grid
of points drawn as a pitch, with a goal at each end. Each segment can be used
once, and landing on a point already touched means moving again. A side loses
when its turn ends with the ball on the goal line it defends, or when the ball
is locked on its turn.

Play against a friend at the same mouse or against the computer; the rules
screen shows each kind of move with a small animation.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KALVORA_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core | fonts-liberation")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
