# The messages of an online match.
add_executable(protocol_test protocol_test.cpp)
target_link_libraries(protocol_test PRIVATE net GTest::gtest GTest::gtest_main)
gtest_discover_tests(protocol_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KALVORA_TEST_TIMEOUT})
