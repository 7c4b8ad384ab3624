# The Debian packages: cpack -G DEB in a release build gives kalvora_<version>_amd64.deb,
# the game, and, when the server is built, kalvora-server_<version>_amd64.deb, the game
# server with its systemd service. Two packages, as Debian ships a daemon: a player's
# machine gets no service it does not run, and a server gets no window, SDL or fonts.
# Library dependencies are read off each binary by dpkg-shlibdeps; the fonts the game
# draws its texts with are the one dependency no binary shows.

# The server, its service and its manual page: all in the install component "server";
# everything else the project installs is the game's (the unnamed component).
if(TARGET kalvora-server)
  set(server_files ${CMAKE_SOURCE_DIR}/data/server)
  install(TARGETS kalvora-server RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT server)
  # The service names the program where it is installed, which is known only when
  # installing: cpack installs under its own prefix (/usr), not the build's.
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/kalvora-server.service)
  install(CODE "set(KALVORA_SERVER_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SBINDIR}/kalvora-server\")
                configure_file(${server_files}/kalvora-server.service.in ${unit} @ONLY)"
          COMPONENT server)
  install(FILES ${unit} DESTINATION lib/systemd/system COMPONENT server)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/kalvora-server.8.gz
                     COMMAND gzip -9nc ${server_files}/kalvora-server.8 > ${CMAKE_CURRENT_BINARY_DIR}/kalvora-server.8.gz
                     DEPENDS ${server_files}/kalvora-server.8 VERBATIM)
  add_custom_target(server_manual ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/kalvora-server.8.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kalvora-server.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8
          COMPONENT server)
  # The same copyright and changelog as the game's: one project, one release. And the
  # protocol, for other clients, which the manual page names.
  install(FILES ${CMAKE_BINARY_DIR}/data/changelog.gz ${CMAKE_SOURCE_DIR}/data/copyright
                ${CMAKE_SOURCE_DIR}/docs/protocol.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kalvora-server COMPONENT server)
  # The proxies' configurations terminating TLS in front of it (HAProxy's also in front of
  # instances by shard letter), as examples to copy.
  install(FILES ${server_files}/nginx-kalvora.conf ${server_files}/haproxy-kalvora.cfg
                ${server_files}/haproxy-shards.cfg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kalvora-server/examples COMPONENT server)
endif()

set(CPACK_PACKAGE_NAME kalvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kalvora! developers")
set(CPACK_PACKAGE_CONTACT "Kalvora! developers <kalvora@example.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KALVORA_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

# The game: every install rule without a component. These are also the defaults of the
# server's package, which sets its own where it differs. A description's first line is
# its summary.
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core | fonts-liberation")
# wss:// verifies servers against the system's certificate authorities.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "pitch-and-ball strategy game for two sides
Kalvora! is a game for two sides that take turns moving a ball across a grid
of points drawn as a pitch, with a goal at each end. Each segment can be used
once, and landing on a point already touched means moving again. A side loses
when its turn ends with the ball on the goal line it defends, or when the ball
is locked on its turn.

Play against a friend at the same mouse or against the computer; the rules
screen shows each kind of move with a small animation.")

if(TARGET kalvora-server)
  # One package per component: the game's (the unnamed component) and the server's.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME kalvora)
  set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")

  # The server: its maintainer scripts enable and start the service where systemd runs,
  # as debhelper's do, and a purge deletes its database. It needs no fonts.
  set(CPACK_DEBIAN_SERVER_PACKAGE_NAME kalvora-server)
  set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "")
  set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "")
  set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/data/server/postinst
                                                ${CMAKE_SOURCE_DIR}/data/server/prerm
                                                ${CMAKE_SOURCE_DIR}/data/server/postrm)
  set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_SERVER_DESCRIPTION
      "game server for online matches of Kalvora!
kalvora-server lets two players of Kalvora! on different machines, in the
desktop game or in a web browser, play a match against each other. It is the
referee: it checks every turn against the game's rules, sends it on to the
other side, and keeps every match in an SQLite database, so a side that lost
its connection, or a server that was restarted, resumes the match.

The package runs it as a systemd service under a dynamic user, listening on
127.0.0.1:7613 by default.")
endif()
include(CPack)
