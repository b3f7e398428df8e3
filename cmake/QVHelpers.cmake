# Warnings for the project's own code.
function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# One test program per folder: every *.cpp in the calling folder, linked with
# GoogleTest and the given libraries, labelled by the first folder under
# tests/ (host, core, plugins, app), so that a failing area shows at a glance.
function(qv_add_test_program name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  qv_warnings(${name})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" label "${rel}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES LABELS ${label}
    DISCOVERY_TIMEOUT 60)
  set_property(GLOBAL APPEND PROPERTY QV_SANITIZED_TESTS ${name})
endfunction()

# A Google Benchmark program from one source file.
function(qv_add_benchmark name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  qv_warnings(${name})
endfunction()

# A plug-in module: hidden visibility, the host's suffix for its kind, built
# into the plug-in folder that the loader scans.
function(qv_add_plugin target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;SUFFIX" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    SUFFIX ${ARG_SUFFIX}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${QV_PLUGIN_OUTPUT_DIR}
    BUILD_RPATH "$ORIGIN/../lib")
  target_link_libraries(${target} PRIVATE host ${ARG_LIBS})
  qv_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY QV_PLUGIN_TARGETS ${target})
endfunction()

# The programs that run the fracture take their whole heap from TBB's
# scalable allocator, so that workers allocating cells and pieces at once do
# not queue on the C library's arena lock. Sanitized and fuzzing builds keep
# the sanitizer's heap, which checks every block.
function(qv_use_scalable_malloc target)
  if(NOT QV_SANITIZE AND NOT QV_BUILD_FUZZ AND TARGET TBB::tbbmalloc_proxy)
    target_link_libraries(${target} PRIVATE TBB::tbbmalloc_proxy)
  endif()
endfunction()
