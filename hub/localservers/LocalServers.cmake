# Read by ../connection/CMakeLists.txt: the local cluster's and the local
# node's resources and links, built into LumerisHubTray.
set(localServersDir "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(LumerisHubTray PRIVATE qzPgDatabase JsonKit)
# The connection handler reads the local superuser of src.
target_include_directories(LumerisHubTray PRIVATE "${localServersDir}/src")
# The cluster's "pg_hba.conf" and the node's three files, compiled in under
# ":/postgres" and ":/elasticsearch".
qt5_add_resources(localServersResources "${localServersDir}/resources/localservers.qrc")
target_sources(LumerisHubTray PRIVATE ${localServersResources})

# The local servers' tests run initdb and pg_ctl through the code under
# test, and those refuse root: the program runs as the test clusters' user
# when ctest is root (tools/pgtestcluster.sh as-server-user). Its sources are
# in tests/unprivileged, apart from the hub's own test program.
if(TARGET LumerisHubTrayTests)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  file(GLOB localServersTestSources CONFIGURE_DEPENDS "${localServersDir}/tests/unprivileged/*.cpp"
    "${localServersDir}/tests/unprivileged/*.h")
  add_executable(LumerisHubTrayLocalServersTests ${localServersTestSources})
  qz_use_test_headers(LumerisHubTrayLocalServersTests)
  target_include_directories(LumerisHubTrayLocalServersTests PRIVATE "${localServersDir}/tests/unprivileged"
    "${localServersDir}/src" "${PROJECT_SOURCE_DIR}/utility/testsupport"
    # The packed builds of the installation tests and the small build the
    # session tests open.
    "${PROJECT_SOURCE_DIR}/migration/engine/tests" "${PROJECT_SOURCE_DIR}/proxycore/deployment/buildtests"
    # The geometry and the visibility files of the packed builds.
    "${PROJECT_SOURCE_DIR}/streaming/core/tests" "${PROJECT_SOURCE_DIR}/streaming/graphics/tests")
  # The servers thread's database preparation runs the migration modules
  # beside MigrationEngine over the proxy administration database, and the
  # packed-build installations over the packages.
  target_link_libraries(LumerisHubTrayLocalServersTests PRIVATE LumerisHubTray qzPgDatabase HttpKit MigrationEngine
    LiveGenCore qzSceneGraph JsonKit qzCompress qzOpenSSL OpenSSL::Crypto $<TARGET_NAME_IF_EXISTS:DaemonRelayCore> Qt5::Core GTest::gmock
    # The sample build that the installation test installs, read back by
    # the viewer's pool retriever and low-definition builder, and its
    # configurations by the viewer's definition reader.
    SampleBuild LiveGenGraphics $<TARGET_NAME_IF_EXISTS:ConfDefinitionObjects>)
  add_dependencies(LumerisHubTrayLocalServersTests Step_2_0_to_2_1 Step_2_1_to_2_2 Step_2_2_to_3_0 Step_3_0_to_3_1
    Step_3_1_to_3_2)
  target_compile_definitions(LumerisHubTrayLocalServersTests PRIVATE
    QZ_ES_STANDIN_RUNNER="${PROJECT_SOURCE_DIR}/tools/es_standin_run.py"
    QZ_PG_TEST_CLUSTER_SCRIPT="${PROJECT_SOURCE_DIR}/tools/pgtestcluster.sh"
    QZ_FAKE_JAVA="${localServersDir}/tests/fake_java.py")
  set_target_properties(LumerisHubTrayLocalServersTests PROPERTIES
    CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tools/pgtestcluster.sh;as-server-user")
  gtest_discover_tests(LumerisHubTrayLocalServersTests
    WORKING_DIRECTORY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    PROPERTIES LABELS LumerisHubTray ${QZ_SANITIZER_TEST_PROPERTIES}
    DISCOVERY_TIMEOUT 60)
  # The downloads reach the proxy's stand-in of the hub's tests (fixture
  # LumerisHubProxy of ../connection, its helper ProxyStandIn.h) and, as the
  # proxy's database server, the TLS cluster of the run (qzPgCluster); ctest
  # reads this file after the discovered list.
  target_sources(LumerisHubTrayLocalServersTests PRIVATE "${PROJECT_SOURCE_DIR}/pgdatabase/tests/PgTestCluster.cpp")
  target_include_directories(LumerisHubTrayLocalServersTests PRIVATE "${PROJECT_SOURCE_DIR}/plugin/core/tests"
    "${PROJECT_SOURCE_DIR}/pgdatabase/tests")
  target_compile_definitions(LumerisHubTrayLocalServersTests PRIVATE
    QZ_TESTPROXY_STATE="${CMAKE_CURRENT_BINARY_DIR}/testproxy/state.json"
    QZ_PG_TEST_ENV="${CMAKE_BINARY_DIR}/pgtestcluster.env")
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/LumerisHubTrayLocalServersFixtures.cmake"
    "foreach(test IN LISTS LumerisHubTrayLocalServersTests_TESTS)\n"
    "  if(test MATCHES \"^(Remote)?BuildDownloadTest\\\\.\")\n"
    "    set_tests_properties(\${test} PROPERTIES FIXTURES_REQUIRED \"LumerisHubProxy;qzPgCluster\")\n"
    "  endif()\n"
    # Their build and store databases on the run's cluster have fixed names,
    # so they run one at a time and beside no server library test of builds.
    "  if(test MATCHES \"^RemoteBuildDownloadTest\\\\.\")\n"
    "    set_tests_properties(\${test} PROPERTIES RESOURCE_LOCK qzLumerisServerDatabases)\n"
    "  endif()\n"
    # The local VAZ manager's thread, the downloader and the servers thread
    # are the parts of the hub that ThreadSanitizer judges (tools/test.sh):
    # their tests carry a label of their own beside the hub's.
    "  if(test MATCHES \"^(VerdanceProxyTest|(Remote)?BuildDownloadTest|ServersThreadRunTest)\\\\.\")\n"
    "    set_tests_properties(\${test} PROPERTIES LABELS \"LumerisHubTray;LumerisHubTrayThreads\")\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    "${CMAKE_CURRENT_BINARY_DIR}/LumerisHubTrayLocalServersFixtures.cmake")
endif()

if(QZ_FUZZ OR QZ_FUZZ_SEEDS)
  add_subdirectory("${localServersDir}/fuzz" "${CMAKE_CURRENT_BINARY_DIR}/localservers-fuzz")
endif()
