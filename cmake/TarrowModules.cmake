# Helpers that keep each module's CMakeLists short, and the layering check.
#
# tarrow_add_module(NAME <name> [DEPS <targets>...])
#   A static library tarrow_<name> from every .cpp below src/<name>/, which must be this
#   folder: a module and its folder share one name, and no module lies inside another.
#   Headers are included as "<module>/<Header>.h" from the src/ root.
#
#   DEPS is the one place a module declares what it builds on: other modules and the
#   libraries it uses itself (tinyxml2, libevent, ...). Further target_link_libraries calls
#   on the module's target count as declarations too. The layering check (below) fails
#   the build when a file of the module includes a header of a module, or of a library,
#   that the module does not link directly.
function(tarrow_add_module)
  cmake_parse_arguments(M "" "NAME" "DEPS" ${ARGN})
  set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(folder ${M_DIR} NAME)
  if(NOT folder STREQUAL M_NAME)
    message(FATAL_ERROR "module ${M_NAME} lives in ${M_DIR}: a module's folder is src/${M_NAME}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  add_library(tarrow_${M_NAME} STATIC ${sources})
  target_include_directories(tarrow_${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tarrow_${M_NAME} PUBLIC ${M_DEPS})
  tarrow_check_layering(tarrow_${M_NAME} DIR ${M_DIR})
endfunction()

# tarrow_check_layering(<target> DIR <dir> [INCLUDE_ROOT <dir>])
#   Puts a module built without tarrow_add_module (the data server) under the layering
#   check. Its files are those below DIR; quoted includes resolve beside the including
#   file, then under INCLUDE_ROOT (default src/). Module folders never nest.
#
# Like a library layering check, the rules are: the modules form a graph without cycles
# (checked when CMake configures), and every "#include" in a module's files names a
# header of the module itself or of a module it links directly; a <header> of a known
# third-party library needs that library among the module's direct links. The check runs
# as part of the build, before the module compiles, and again whenever one of its files
# changes.
function(tarrow_check_layering target)
  cmake_parse_arguments(L "" "DIR;INCLUDE_ROOT" "" ${ARGN})
  if(NOT L_INCLUDE_ROOT)
    set(L_INCLUDE_ROOT ${PROJECT_SOURCE_DIR}/src)
  endif()
  set_property(GLOBAL APPEND PROPERTY TARROW_LAYERED_MODULES ${target})
  set_property(GLOBAL PROPERTY TARROW_LAYER_DIR_${target} ${L_DIR})
  set_property(GLOBAL APPEND PROPERTY TARROW_LAYER_ROOTS ${L_INCLUDE_ROOT})
endfunction()

# Third-party headers the check knows: "<header regex> => <link target regex>".
set(TARROW_EXTERNAL_HEADERS
  "^tinyxml2[.]h$ => TINYXML2"
  "^event2/ => LIBEVENT"
  "^nlohmann/ => nlohmann_json"
  "^zlib[.]h$ => ZLIB"
  "^(stb/)?stb_[a-z_]+[.]h$ => STB"
  "^(lunar-date/|glib) => LUNARDATE"
  "^(Q[A-Za-z]*|Qt[A-Za-z]*/.*)$ => ^Qt6::"
  CACHE INTERNAL "")

function(_tarrow_layering_finish)
  get_property(modules GLOBAL PROPERTY TARROW_LAYERED_MODULES)
  get_property(roots GLOBAL PROPERTY TARROW_LAYER_ROOTS)
  list(REMOVE_DUPLICATES roots)
  set(all_dirs "")
  foreach(m IN LISTS modules)
    get_property(dir GLOBAL PROPERTY TARROW_LAYER_DIR_${m})
    list(APPEND all_dirs "${m}=${dir}")
  endforeach()

  # Direct module edges, and the cycle check: a depth-first walk over the graph.
  foreach(m IN LISTS modules)
    get_target_property(links ${m} LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
    set(deps_${m} "")
    set(ext_${m} "")
    foreach(l IN LISTS links)
      if(l IN_LIST modules)
        list(APPEND deps_${m} ${l})
      else()
        list(APPEND ext_${m} ${l})
      endif()
    endforeach()
  endforeach()
  foreach(m IN LISTS modules)
    set(stack ${m})
    set(paths ${m})
    set(seen "")
    while(stack)
      list(POP_BACK stack node)
      list(POP_BACK paths path)
      foreach(d IN LISTS deps_${node})
        if(d STREQUAL m)
          message(FATAL_ERROR "layering: modules depend on each other in a cycle: ${path}->${m}")
        endif()
        if(NOT d IN_LIST seen)
          list(APPEND seen ${d})
          list(APPEND stack ${d})
          list(APPEND paths "${path}->${d}")
        endif()
      endforeach()
    endwhile()
  endforeach()

  # The modules lowest first, for scripts/module-graph.
  string(REPLACE ";" "\n" order "${modules}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/layering/modules.txt CONTENT "${order}\n" @ONLY)

  set(script ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
  foreach(m IN LISTS modules)
    get_property(dir GLOBAL PROPERTY TARROW_LAYER_DIR_${m})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.hpp ${dir}/*.cpp)
    set(manifest ${PROJECT_BINARY_DIR}/layering/${m}.cmake)
    set(stamp ${PROJECT_BINARY_DIR}/layering/${m}.stamp)
    file(CONFIGURE OUTPUT ${manifest} CONTENT "\
set(MODULE \"${m}\")
set(MODULE_DIRS \"${all_dirs}\")
set(INCLUDE_ROOTS \"${roots}\")
set(DEPS \"${deps_${m}}\")
set(EXTERNAL \"${ext_${m}}\")
set(EXTERNAL_HEADERS \"${TARROW_EXTERNAL_HEADERS}\")
" @ONLY)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DSTAMP=${stamp} -P ${script}
      DEPENDS ${files} ${manifest} ${script}
      COMMENT "Checking the layering of ${m}"
      VERBATIM)
    add_custom_target(${m}_layering DEPENDS ${stamp})
    add_dependencies(${m} ${m}_layering)
  endforeach()
endfunction()

get_property(_tarrow_layering_deferred GLOBAL PROPERTY TARROW_LAYERING_DEFERRED)
if(NOT _tarrow_layering_deferred)
  set_property(GLOBAL PROPERTY TARROW_LAYERING_DEFERRED ON)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _tarrow_layering_finish)
endif()

# tarrow_add_tests(LABEL <module> [PLATFORM] [DEPS <targets>...] [ENV <VAR=value>...]
#                  [TIMEOUT <s>])
#   One GoogleTest executable test_<label> from every .cpp in this folder, each test
#   registered with CTest under the module's label and with a timeout (default 60 s), so
#   that a hang fails its test instead of holding up the run. Parametrised tests are
#   registered under the names their name generator gives (common/CaseName.h), not their
#   parameters' bytes.
#
#   PLATFORM starts the toolkit before the first test (common/PlatformEnvironment.cpp);
#   without it a test starts it when it needs it (common/TestPlatform.h).
#   A module named in TARROW_THREADED_MODULES (the top CMakeLists.txt) gets the second
#   label "threaded" (tarrow_test_labels below).
#
#   Time zone and platform: every test runs with TZ=Europe/London and
#   QT_QPA_PLATFORM=offscreen. Market time is China Standard Time, whatever the machine's
#   zone, so the suites run under another zone on purpose; nothing needs a display.
function(tarrow_add_tests)
  cmake_parse_arguments(T "PLATFORM" "LABEL;SUITE;TIMEOUT" "DEPS;ENV" ${ARGN})
  # A suite is named after the module it tests; its label is the module group it reports
  # under, which is the suite's own name unless given.
  if(NOT T_SUITE)
    set(T_SUITE ${T_LABEL})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  # Instrumented builds run several times slower, more so on a small machine; the limit is
  # there to stop a hang, not to measure.
  if(TARROW_SANITIZE OR TARROW_TSAN)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 5")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target test_${T_SUITE})
  if(T_PLATFORM)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/tests/common/PlatformEnvironment.cpp)
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Helpers every suite shares are included as "common/<Header>.h".
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    TARROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TARROW_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The environment goes through a launcher: a list of variables does not survive
  # the test-property plumbing of gtest_discover_tests.
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
    "env;TZ=Europe/London;QT_QPA_PLATFORM=offscreen;${T_ENV}")
  tarrow_test_labels(labels ${T_LABEL})
  tarrow_note_threaded_target(${target} ${T_LABEL})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  # A list does not survive the discovered tests' property plumbing (it is flattened into
  # the other properties): the full labels are set by a script CTest reads after the
  # discovered tests.
  if(NOT labels STREQUAL T_LABEL)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
    file(CONFIGURE OUTPUT ${script} CONTENT [=[
if(@target@_TESTS)
  set_tests_properties(${@target@_TESTS} PROPERTIES LABELS "@labels@")
endif()
]=] @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

# tarrow_test_labels(<var> <module>)
#   Sets <var> to the CTest labels of a test of <module>: the module, and "threaded" when
#   the module is one of TARROW_THREADED_MODULES.
function(tarrow_test_labels var label)
  set(labels ${label})
  if(label IN_LIST TARROW_THREADED_MODULES)
    list(APPEND labels threaded)
  endif()
  set(${var} "${labels}" PARENT_SCOPE)
endfunction()

# tarrow_note_threaded_target(<target> <module>)
#   Notes a program that runs tests of <module>; those of a threaded module are written to
#   <build>/threaded-targets.txt (one a line) by tarrow_write_threaded_targets, for
#   scripts/test --tsan to build them and nothing else.
function(tarrow_note_threaded_target target label)
  if(label IN_LIST TARROW_THREADED_MODULES)
    set_property(GLOBAL APPEND PROPERTY TARROW_THREADED_TARGETS ${target})
  endif()
endfunction()

function(tarrow_write_threaded_targets)
  get_property(targets GLOBAL PROPERTY TARROW_THREADED_TARGETS)
  list(JOIN targets "\n" lines)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/threaded-targets.txt CONTENT "${lines}\n" @ONLY)
endfunction()
