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
