# zentavo_test(NAME <name> SOURCES <files...> LIBS <targets...> [TIMEOUT <s>] [LABELS <l...>])
# One executable per area. Every test runs with the offscreen Qt platform, a pinned
# locale and time zone, and never touches the user's settings.
function(zentavo_test)
    cmake_parse_arguments(ZT "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ARGS" ${ARGN})
    add_executable(${ZT_NAME} ${ZT_SOURCES})
    target_compile_options(${ZT_NAME} PRIVATE ${ZENTAVO_WARNINGS})
    target_link_libraries(${ZT_NAME} PRIVATE ${ZT_LIBS} GTest::gtest)
    add_test(NAME ${ZT_NAME} COMMAND ${ZT_NAME} ${ZT_ARGS})
    if(NOT ZT_TIMEOUT)
        set(ZT_TIMEOUT 300)
    endif()
    set_tests_properties(${ZT_NAME} PROPERTIES
        TIMEOUT ${ZT_TIMEOUT}
        LABELS "${ZT_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;TZ=America/Caracas;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;HOME=${CMAKE_BINARY_DIR}/test-home;ZENTAVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZENTAVO_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# zentavo_uses_postgres(<test>): the test runs with the private PostgreSQL cluster of the test
# run (tools/pg-cluster, started once before the first such test and removed after the last);
# tests/support/test_postgres.h finds it through ZENTAVO_TEST_PG_DIR.
function(zentavo_uses_postgres test)
    set(dir ${CMAKE_BINARY_DIR}/pg-test)
    get_property(defined GLOBAL PROPERTY ZENTAVO_POSTGRES_FIXTURE)
    if(NOT defined)
        set_property(GLOBAL PROPERTY ZENTAVO_POSTGRES_FIXTURE ON)
        add_test(NAME postgres_cluster_start COMMAND ${PROJECT_SOURCE_DIR}/tools/pg-cluster start ${dir})
        set_tests_properties(postgres_cluster_start PROPERTIES FIXTURES_SETUP postgres TIMEOUT 120)
        add_test(NAME postgres_cluster_stop COMMAND ${PROJECT_SOURCE_DIR}/tools/pg-cluster stop ${dir})
        set_tests_properties(postgres_cluster_stop PROPERTIES FIXTURES_CLEANUP postgres TIMEOUT 120)
    endif()
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED postgres)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "ZENTAVO_TEST_PG_DIR=${dir}")
    target_compile_definitions(${test} PRIVATE ZENTAVO_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${test} PRIVATE PkgConfig::LIBPQ)
endfunction()
