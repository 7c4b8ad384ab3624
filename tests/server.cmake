# The online server: the referee's turn rules against the game's own.
game_test(server_turn_rules_test server_turn_rules_test.cpp)
target_link_libraries(server_turn_rules_test PRIVATE rules)

# The lobby alone: rooms, tokens, turns, rejoins, forfeits.
add_executable(server_lobby_test server_lobby_test.cpp)
target_link_libraries(server_lobby_test PRIVATE server_core GTest::gtest GTest::gtest_main)
gtest_discover_tests(server_lobby_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KALVORA_TEST_TIMEOUT})

# The server's command line, read without starting it.
add_executable(server_options_test server_options_test.cpp)
target_link_libraries(server_options_test PRIVATE server_core GTest::gtest GTest::gtest_main)
gtest_discover_tests(server_options_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KALVORA_TEST_TIMEOUT})

# The real server program with headless games over 127.0.0.1.
add_library(online_peer STATIC online_peer.cpp server_process.cpp test_certificate.cpp tls_proxy.cpp game_process.cpp)
target_include_directories(online_peer PUBLIC ${CMAKE_BINARY_DIR}/include/tests)
target_link_libraries(online_peer PUBLIC rules net beast_tls)
target_compile_definitions(online_peer PUBLIC KALVORA_SERVER_PATH="$<TARGET_FILE:kalvora-server>"
                                                PRIVATE KALVORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(online_peer kalvora-server)

add_executable(server_match_test server_match_test.cpp)
target_link_libraries(server_match_test PRIVATE online_peer GTest::gtest GTest::gtest_main)
gtest_discover_tests(server_match_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS server TIMEOUT ${KALVORA_TEST_TIMEOUT})

# The match database and matches restored from it.
add_executable(server_store_test server_store_test.cpp)
target_link_libraries(server_store_test PRIVATE server_core GTest::gtest GTest::gtest_main)
target_include_directories(server_store_test PRIVATE ${CMAKE_BINARY_DIR}/include/tests)
gtest_discover_tests(server_store_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KALVORA_TEST_TIMEOUT})

# The real server killed, connections cut, sides that never come back.
add_executable(server_fault_test server_fault_test.cpp)
target_link_libraries(server_fault_test PRIVATE online_peer server_core GTest::gtest GTest::gtest_main)
# Its full disk: the failing VFS preloaded into the server (defined below).
target_compile_definitions(server_fault_test PRIVATE KALVORA_FAILING_VFS_PATH="$<TARGET_FILE:failing_vfs_preload>")
add_dependencies(server_fault_test failing_vfs_preload)
gtest_discover_tests(server_fault_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS server TIMEOUT ${KALVORA_TEST_TIMEOUT})

# The server's limits and the page's files, without a network.
add_executable(server_guard_test server_guard_test.cpp)
target_link_libraries(server_guard_test PRIVATE server_core GTest::gtest GTest::gtest_main)
target_include_directories(server_guard_test PRIVATE ${CMAKE_BINARY_DIR}/include/tests)
gtest_discover_tests(server_guard_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KALVORA_TEST_TIMEOUT})

# Hostile messages and connections against the real server program.
add_executable(server_hostile_test server_hostile_test.cpp)
target_link_libraries(server_hostile_test PRIVATE online_peer GTest::gtest GTest::gtest_main)
gtest_discover_tests(server_hostile_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS server TIMEOUT ${KALVORA_TEST_TIMEOUT})

# The page's files over HTTP from the real server program.
add_executable(server_files_test server_files_test.cpp)
target_link_libraries(server_files_test PRIVATE online_peer GTest::gtest GTest::gtest_main)
gtest_discover_tests(server_files_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS server TIMEOUT ${KALVORA_TEST_TIMEOUT})

# The server over TLS: a whole match over wss://, certificates renewed on SIGHUP during one,
# certificates it refuses to start with; the shipped nginx and HAProxy configurations in
# front of it.
add_executable(server_tls_test server_tls_test.cpp)
target_link_libraries(server_tls_test PRIVATE online_peer GTest::gtest GTest::gtest_main)
gtest_discover_tests(server_tls_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS server TIMEOUT ${KALVORA_TEST_TIMEOUT})
# Writes that fail (full disk, I/O error, read-only) under the lobby and the real server:
# the failing SQLite VFS, linked into the lobby's test and preloaded into the server's.
add_library(failing_vfs STATIC failing_vfs.cpp)
target_include_directories(failing_vfs PUBLIC ${CMAKE_BINARY_DIR}/include/tests)
target_link_libraries(failing_vfs PUBLIC server_core)  # SQLite, as the server links it
set_target_properties(failing_vfs PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(failing_vfs_preload MODULE failing_vfs_preload.cpp)
target_link_libraries(failing_vfs_preload PRIVATE failing_vfs)

add_executable(server_full_disk_test server_full_disk_test.cpp)
target_link_libraries(server_full_disk_test PRIVATE server_core failing_vfs GTest::gtest GTest::gtest_main)
gtest_discover_tests(server_full_disk_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KALVORA_TEST_TIMEOUT})

# "Play anyone" in the lobby over a real store: pairing, ratings, the leaderboard.
add_executable(server_queue_test server_queue_test.cpp)
target_link_libraries(server_queue_test PRIVATE server_core GTest::gtest GTest::gtest_main)
target_include_directories(server_queue_test PRIVATE ${CMAKE_BINARY_DIR}/include/tests)
gtest_discover_tests(server_queue_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KALVORA_TEST_TIMEOUT})

# Rated play through the real server: counted once across a kill, the leaderboard page.
add_executable(server_rated_test server_rated_test.cpp)
target_link_libraries(server_rated_test PRIVATE online_peer server_core rating GTest::gtest GTest::gtest_main)
gtest_discover_tests(server_rated_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS server TIMEOUT ${KALVORA_TEST_TIMEOUT})

# Three instances, one per shard letter, behind the shipped HAProxy configuration of shards:
# matches on every shard through the balancer, a rejoin, an instance killed and restarted.
add_executable(server_shards_test server_shards_test.cpp)
target_link_libraries(server_shards_test PRIVATE online_peer GTest::gtest GTest::gtest_main)
gtest_discover_tests(server_shards_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS server TIMEOUT ${KALVORA_TEST_TIMEOUT})

# A player's past matches: the history and a match's turns, from the lobby over a real store.
add_executable(server_history_test server_history_test.cpp)
target_link_libraries(server_history_test PRIVATE server_core GTest::gtest GTest::gtest_main)
target_include_directories(server_history_test PRIVATE ${CMAKE_BINARY_DIR}/include/tests)
gtest_discover_tests(server_history_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KALVORA_TEST_TIMEOUT})
# Three instances sharing their players in a PostgreSQL server the test starts: quick matches
# paired across instances, ratings replayed, an instance and the database killed under load.
add_executable(server_shared_players_test server_shared_players_test.cpp pg_server.cpp)
# server_core for SQLite: the test edits a killed instance's database as a kill would leave it.
target_link_libraries(server_shared_players_test PRIVATE online_peer rating server_core GTest::gtest GTest::gtest_main)
gtest_discover_tests(server_shared_players_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS server TIMEOUT 300)

# The lobby over an in-memory shared players' store: rounds hosted here, waiters sent to
# another instance, a commit that failed, results waiting for a database that is down.
add_executable(server_shared_queue_test server_shared_queue_test.cpp)
target_link_libraries(server_shared_queue_test PRIVATE server_core GTest::gtest GTest::gtest_main)
target_include_directories(server_shared_queue_test PRIVATE ${CMAKE_BINARY_DIR}/include/tests)
gtest_discover_tests(server_shared_queue_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KALVORA_TEST_TIMEOUT})
