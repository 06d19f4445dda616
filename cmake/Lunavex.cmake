# lv_library(<name> [QT] DEPS <targets...>)
# Builds every *.cpp of the calling folder (not its sub-folders) into one static
# library. A folder with no sources yet gives an interface library, so that
# targets depending on it still configure.
function(lv_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(srcs)
    add_library(${name} STATIC ${srcs} ${hdrs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} OpenMP::OpenMP_CXX)
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} OpenMP::OpenMP_CXX)
  endif()
endfunction()

# The GoogleTest program <name> from every *.cpp of folder <dir>.
function(_lv_test_program name dir qt)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  if(LV_SANITIZE)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/sanitizer_options.cpp)
  endif()
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/x_display.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE LV_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  if(qt)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  # Windows go to the X server when there is one (scripts/test runs the tests
  # under Xvfb with a window manager, as on a desktop), else offscreen: Qt
  # takes the first platform of "xcb;offscreen" that starts. (The list is
  # appended, as the discovered tests' properties cannot carry a ';'.) Each
  # test asks for one display: given a list of displays (scripts/test), ctest
  # runs every test alone on one of them (tests/x_display.cpp); without the
  # list the request is ignored.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb"
               ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=cmake_list_append:offscreen"
               RESOURCE_GROUPS "display:1")
endfunction()

# lv_tests(<name> DEPS <targets...>)
# One GoogleTest executable from every *.cpp of the calling folder. When the
# folder's module made the program already (lv_module ... TESTS), the targets
# given here are linked to it as well.
function(lv_tests name)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  if(TARGET ${name})
    if(ARG_DEPS)
      target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    endif()
    return()
  endif()
  _lv_test_program(${name} ${CMAKE_CURRENT_SOURCE_DIR} "${ARG_QT}" ${ARG_DEPS})
endfunction()

# lv_module(<name> [QT] [REGISTERS] DEPS <targets...> [TESTS <folder>]
#           [TEST_DEPS <targets...>] [PROGRAMS <programs...>])
# Everything a folder needs in one call: its library (as lv_library), its
# GoogleTest program test_<folder> from tests/<folder>/*.cpp, and the programs
# that link it (Lunavex, Lunavex_Map, Halvect). A library with REGISTERS holds
# static registrations (its template rows, QZ_TemplateRegistration) and is
# linked whole into its programs so that the linker keeps them.
function(lv_module name)
  cmake_parse_arguments(ARG "QT;REGISTERS" "TESTS" "DEPS;TEST_DEPS;PROGRAMS" ${ARGN})
  if(ARG_QT)
    lv_library(${name} QT DEPS ${ARG_DEPS})
  else()
    lv_library(${name} DEPS ${ARG_DEPS})
  endif()
  foreach(program ${ARG_PROGRAMS})
    if(ARG_REGISTERS)
      set_property(GLOBAL APPEND PROPERTY LV_WHOLE_MODULES_${program} ${name})
    else()
      set_property(GLOBAL APPEND PROPERTY LV_MODULES_${program} ${name})
    endif()
  endforeach()
  if(ARG_TESTS AND LV_BUILD_TESTS)
    _lv_test_program(test_${ARG_TESTS} ${PROJECT_SOURCE_DIR}/tests/${ARG_TESTS} "${ARG_QT}"
                     ${name} ${ARG_TEST_DEPS})
  endif()
endfunction()

# lv_link_modules(<target> <program> [LIBRARY])
# Links the modules registered for <program> (lv_module ... PROGRAMS) into
# <target>: the program itself or a test that starts the shell; with LIBRARY
# (the shell library) only the plain ones, publicly, since the registering ones
# stand on the shell. Done once the whole tree is read, so folders added after
# the caller's count too.
function(lv_link_modules target program)
  set(library OFF)
  if("LIBRARY" IN_LIST ARGN)
    set(library ON)
  endif()
  # A deferred call reads its arguments when it runs: fix them now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL \
    _lv_link_modules_now [[${target}]] [[${program}]] [[${library}]])")
endfunction()

function(_lv_link_modules_now target program library)
  get_property(mods GLOBAL PROPERTY LV_MODULES_${program})
  get_property(whole GLOBAL PROPERTY LV_WHOLE_MODULES_${program})
  set(scope PRIVATE)
  if(library)
    set(scope PUBLIC)
    set(whole "")
  endif()
  if(mods)
    target_link_libraries(${target} ${scope} ${mods})
  endif()
  foreach(m ${whole})
    target_link_libraries(${target} ${scope} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${m}>")
  endforeach()
endfunction()
