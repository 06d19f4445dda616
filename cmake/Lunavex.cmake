# Build speed (docs/DECISIONS.md). Unity batches come from the presets
# (CMAKE_UNITY_BUILD); precompiled headers are chosen per target at the end of
# the configure step (lv_precompile_targets) from what its files include. Only
# headers in angle brackets go into them, so that the generated cmake_pch.hxx
# is the same in every checkout and ccache can share the .gch and its users.
set(LV_PCH_STD <algorithm> <cmath> <cstdio> <cstring> <functional> <memory> <string> <vector>)
set(LV_PCH_WIDGETS <QApplication> <QWidget> <QDialog> <QLabel> <QPushButton> <QVBoxLayout>
    <QHBoxLayout> <QMenu> <QComboBox> <QLineEdit> <QPainter> <QFileInfo> <QDir> <QString>)
set(LV_PCH_GTEST <gtest/gtest.h> <fstream> <sstream>)

# Whether <target> links <wanted>, directly or through what it links.
function(_lv_links target wanted out)
  set(seen "")
  set(queue ${target})
  set(found OFF)
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(t STREQUAL wanted)
      set(found ON)
      break()
    endif()
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS libs ilibs)
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" l "${l}")
      if(NOT l MATCHES "NOTFOUND$|^\\$<|^-")
        list(APPEND queue ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# lv_unity_wrapper(<wrapper> <source>)
# Records that the generated <wrapper> (a file of the build folder) only
# includes the project's <source> around a few macros: the choices below
# (files kept apart, the headers it includes) are made from <source>.
function(lv_unity_wrapper wrapper source)
  set_property(GLOBAL PROPERTY "LV_UNITY_SOURCE:${wrapper}" ${source})
endfunction()

# The project source behind <file>: the one a wrapper includes, else <file>.
function(_lv_real_source file out)
  get_property(real GLOBAL PROPERTY "LV_UNITY_SOURCE:${file}")
  if(NOT real)
    set(real ${file})
  endif()
  set(${out} ${real} PARENT_SCOPE)
endfunction()

# Gives <target> (a library or test program of ours) the precompiled headers
# that most of its files include: Qt Widgets where it links Qt Widgets and at
# least half of its files include Qt headers, GoogleTest where half include it.
# Plain model libraries get none in a unity build (a batch reads the standard
# headers once anyway) and the standard ones otherwise.
function(_lv_precompile target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "STATIC_LIBRARY|EXECUTABLE")
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(n 0)
  set(apart 0)
  set(qt 0)
  set(gtest 0)
  foreach(f ${srcs})
    if(NOT f MATCHES "\\.cpp$" OR f MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${f})
      set(f ${dir}/${f})
    endif()
    math(EXPR n "${n} + 1")
    get_source_file_property(alone ${f} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      math(EXPR apart "${apart} + 1")
    endif()
    # A file with options of its own (instruction sets, math flags) cannot
    # read a header precompiled without them: clang refuses it outright, GCC
    # skips it with a warning. It compiles its headers itself.
    get_source_file_property(own ${f} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    if(own)
      set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    _lv_real_source(${f} f)
    file(STRINGS ${f} incs REGEX "^#include <(Q[A-Za-z]+|gtest/gtest\\.h)>")
    if(incs MATCHES "<Q")
      math(EXPR qt "${qt} + 1")
    endif()
    if(incs MATCHES "gtest")
      math(EXPR gtest "${gtest} + 1")
    endif()
  endforeach()
  if(n LESS 2)
    return()
  endif()
  if(CMAKE_UNITY_BUILD)
    # A precompiled header costs about as much as compiling three batches'
    # worth of the headers it holds (15-35 s each, and 150-200 MB of disk), and
    # it saves 1-5 s per compile unit: it pays only in targets of four units or
    # more (batches, files kept apart, the moc unit).
    math(EXPR units "(${n} - ${apart} + ${CMAKE_UNITY_BUILD_BATCH_SIZE} - 1) / ${CMAKE_UNITY_BUILD_BATCH_SIZE} + ${apart}")
    get_target_property(moc ${target} AUTOMOC)
    if(moc)
      math(EXPR units "${units} + 1")
    endif()
    if(units LESS 4)
      return()
    endif()
  endif()
  set(kinds "")
  math(EXPR half "(${n} + 1) / 2")
  if(NOT qt LESS half)
    _lv_links(${target} Qt6::Widgets widgets)
    if(widgets)
      list(APPEND kinds WIDGETS)
    endif()
  endif()
  if(NOT gtest LESS half)
    list(APPEND kinds GTEST)
  endif()
  if(NOT kinds AND CMAKE_UNITY_BUILD)
    return()
  endif()
  set(headers ${LV_PCH_STD})
  foreach(k ${kinds})
    list(APPEND headers ${LV_PCH_${k}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Files kept out of the unity batches: their file-local helpers or constants
# (kPi, BaseName, EnsureQtApp, ...) share a name with those of a file before
# them in the same batch. A file here compiles on its own as before; renaming
# its helpers lets it rejoin (take it off the list, then scripts/nightly and
# scripts/test both still build).
set(LV_UNITY_APART
    mapapp/MapDoc.cpp
    mapapp/MapOnline.cpp
    maplayers/GmapPsEq.cpp
    seismicity/Omori.cpp
    seismicity/ui/StatPageTs.cpp
    tests/seismicity_ui/test_sample_catalogue.cpp
    tests/maplayers/test_gmapps_draw.cpp
    tests/seismicity_ui/test_etas_menu.cpp
    tests/seismicity_ui/test_pages.cpp
    tests/waveform/test_seed_volume.cpp
)

# Called once the whole tree is read (top CMakeLists.txt).
function(lv_precompile_targets)
  lv_unity_apart()
  lv_unity_order()
  if(NOT LV_PCH)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY LV_PCH_TARGETS)
  foreach(t ${targets})
    _lv_precompile(${t})
  endforeach()
endfunction()

# The project headers that most files include. In a unity build a touched
# header rebuilds every batch holding one file that includes it, so each
# target's files are put in batches by which of these they reach: the files of
# one header share few batches instead of sitting in nearly all of them.
# Files that reach the same ones (the same combination) have batches of their
# own when there are at least LV_UNITY_SAME of them; the others (rare
# combinations, and what is left over a multiple of the batch size) share
# batches of at most LV_UNITY_SHARED files per combination of the first
# LV_UNITY_PRIMARY headers, inside it in the Gray-code order of the rest
# (smaller, since every edit of one of the headers rebuilds them). Only the
# batches change; every pair of files of a target stays unity-clean
# (scripts/unity-names), whatever batch it falls in.
set(LV_UNITY_WIDE core/Vector.h core/DataVar.h platform/DC.h platform/Log.h platform/MessageBox.h)
set(LV_UNITY_PRIMARY 1)
set(LV_UNITY_SAME 3)
set(LV_UNITY_SHARED 6)

# The wide headers <file> reaches through the project's quoted includes, as a
# string of 0 and 1 (one a header of LV_UNITY_WIDE), remembered per file.
function(_lv_reach file out)
  get_property(known GLOBAL PROPERTY "LV_REACH:${file}" SET)
  if(known)
    get_property(bits GLOBAL PROPERTY "LV_REACH:${file}")
    set(${out} ${bits} PARENT_SCOPE)
    return()
  endif()
  string(REPEAT 0 ${LV_WIDE_COUNT} bits)
  # A header on the way (an include cycle) counts as reaching nothing.
  set_property(GLOBAL PROPERTY "LV_REACH:${file}" ${bits})
  get_filename_component(here ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(reach "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" name "${line}")
    set(found "")
    if(IS_ABSOLUTE ${name})
      # A generated wrapper's include of the source it wraps.
      if(EXISTS ${name})
        set(found ${name})
      endif()
    elseif(EXISTS ${here}/${name})
      set(found ${here}/${name})
    elseif(EXISTS ${PROJECT_SOURCE_DIR}/${name})
      set(found ${PROJECT_SOURCE_DIR}/${name})
    endif()
    if(NOT found)
      continue()
    endif()
    get_filename_component(found ${found} ABSOLUTE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${found})
    list(FIND LV_UNITY_WIDE ${rel} i)
    if(i GREATER -1)
      list(APPEND reach ${i})
    endif()
    _lv_reach(${found} sub)
    set(i 0)
    while(i LESS LV_WIDE_COUNT)
      string(SUBSTRING ${sub} ${i} 1 b)
      if(b)
        list(APPEND reach ${i})
      endif()
      math(EXPR i "${i} + 1")
    endwhile()
  endforeach()
  set(bits "")
  set(i 0)
  while(i LESS LV_WIDE_COUNT)
    if(i IN_LIST reach)
      string(APPEND bits 1)
    else()
      string(APPEND bits 0)
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  set_property(GLOBAL PROPERTY "LV_REACH:${file}" ${bits})
  set(${out} ${bits} PARENT_SCOPE)
endfunction()

# Counts <key> in <prefix>count_<key> (with <prefix>seen_<key> set to 0 and
# the key appended to the list <keys> the first time).
macro(_lv_tally keys prefix key)
  if(NOT "${key}" IN_LIST ${keys})
    list(APPEND ${keys} ${key})
    set(${prefix}count_${key} 0)
    set(${prefix}seen_${key} 0)
  endif()
  math(EXPR ${prefix}count_${key} "${${prefix}count_${key}} + 1")
endmacro()

# Puts each target's batched sources in unity groups by the wide headers they
# reach (see LV_UNITY_WIDE): at most CMAKE_UNITY_BUILD_BATCH_SIZE files a
# batch, the batches of a group as even as they can be, the given order kept
# among equals. Files kept apart, files with options of their own and all
# other sources compile on their own as before.
function(lv_unity_order)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  list(LENGTH LV_UNITY_WIDE LV_WIDE_COUNT)
  set(batch ${CMAKE_UNITY_BUILD_BATCH_SIZE})
  get_property(targets GLOBAL PROPERTY LV_PCH_TARGETS)
  foreach(t ${targets})
    get_target_property(srcs ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    set(batched "")
    set(rest "")
    set(combos "")
    foreach(f ${srcs})
      set(p ${f})
      if(NOT IS_ABSOLUTE ${p})
        set(p ${dir}/${p})
      endif()
      if(NOT f MATCHES "\\.cpp$" OR f MATCHES "^\\$<" OR NOT EXISTS ${p})
        list(APPEND rest ${f})
        continue()
      endif()
      set(own "")
      foreach(prop SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                   INCLUDE_DIRECTORIES)
        get_source_file_property(v ${p} TARGET_DIRECTORY ${t} ${prop})
        if(v)
          set(own ON)
        endif()
      endforeach()
      if(own)
        list(APPEND rest ${f})
        continue()
      endif()
      _lv_reach(${p} bits)
      _lv_tally(combos "" ${bits})
      list(APPEND batched "${bits}|${p}")
    endforeach()
    # How many files of each combination have batches of their own: all of
    # them, or all but a remainder too small for a batch; none when few.
    foreach(c ${combos})
      set(m ${count_${c}})
      math(EXPR r "${m} % ${batch}")
      if(m LESS LV_UNITY_SAME)
        set(own_${c} 0)
      elseif(r EQUAL 0 OR NOT r LESS LV_UNITY_SAME)
        set(own_${c} ${m})
      else()
        math(EXPR own_${c} "${m} - ${r}")
      endif()
    endforeach()
    set(ordered "")
    set(pool "")
    set(n 0)
    foreach(e ${batched})
      string(REGEX REPLACE "\\|.*$" "" c "${e}")
      string(REGEX REPLACE "^[^|]*\\|" "" p "${e}")
      math(EXPR seen_${c} "${seen_${c}} + 1")
      if(seen_${c} GREATER own_${c})
        # Left to the shared batches: the primary headers' bits as they
        # are, then the Gray code of the others to its rank (each bit the
        # parity of the bits up to it), then the given order.
        string(SUBSTRING ${c} 0 ${LV_UNITY_PRIMARY} key)
        set(parity 0)
        set(i ${LV_UNITY_PRIMARY})
        while(i LESS LV_WIDE_COUNT)
          string(SUBSTRING ${c} ${i} 1 b)
          math(EXPR parity "(${parity} + ${b}) % 2")
          string(APPEND key ${parity})
          math(EXPR i "${i} + 1")
        endwhile()
        math(EXPR n "${n} + 1")
        string(LENGTH "${n}" len)
        math(EXPR pad "6 - ${len}")
        string(REPEAT 0 ${pad} zeros)
        list(APPEND pool "${key}|${zeros}${n}|${p}")
        continue()
      endif()
      list(APPEND ordered ${p})
      # File i of m goes to batch i * parts / m of the parts = ceil(m / batch).
      set(m ${own_${c}})
      math(EXPR parts "(${m} + ${batch} - 1) / ${batch}")
      math(EXPR part "(${seen_${c}} - 1) * ${parts} / ${m}")
      set_source_files_properties(${p} TARGET_DIRECTORY ${t} PROPERTIES UNITY_GROUP s${c}_${part})
    endforeach()
    list(SORT pool)
    set(sigs "")
    foreach(k ${pool})
      string(SUBSTRING ${k} 0 ${LV_UNITY_PRIMARY} sig)
      _lv_tally(sigs p ${sig})
    endforeach()
    foreach(k ${pool})
      string(SUBSTRING ${k} 0 ${LV_UNITY_PRIMARY} sig)
      string(REGEX REPLACE "^[^|]*\\|[^|]*\\|" "" p "${k}")
      list(APPEND ordered ${p})
      set(m ${pcount_${sig}})
      math(EXPR parts "(${m} + ${LV_UNITY_SHARED} - 1) / ${LV_UNITY_SHARED}")
      math(EXPR part "${pseen_${sig}} * ${parts} / ${m}")
      math(EXPR pseen_${sig} "${pseen_${sig}} + 1")
      set_source_files_properties(${p} TARGET_DIRECTORY ${t} PROPERTIES UNITY_GROUP m${sig}_${part})
    endforeach()
    set_property(TARGET ${t} PROPERTY SOURCES ${ordered} ${rest})
    set_property(TARGET ${t} PROPERTY UNITY_BUILD_MODE GROUP)
  endforeach()
endfunction()

function(lv_unity_apart)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY LV_PCH_TARGETS)
  foreach(t ${targets})
    get_target_property(srcs ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    foreach(f ${srcs})
      if(NOT IS_ABSOLUTE ${f})
        set(f ${dir}/${f})
      endif()
      _lv_real_source(${f} real)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${real})
      set(apart OFF)
      if(rel IN_LIST LV_UNITY_APART)
        set(apart ON)
      elseif(f MATCHES "\\.cpp$")
        # Files that include Eigen compile alone: in a batch they made every
        # change to a neighbour (or to a header the neighbour includes)
        # compile Eigen again.
        file(STRINGS ${real} eigen REGEX "^#include <Eigen/")
        if(eigen)
          set(apart ON)
        endif()
      endif()
      if(apart)
        set_source_files_properties(${f} TARGET_DIRECTORY ${t} PROPERTIES
                                    SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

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
    set_property(GLOBAL APPEND PROPERTY LV_PCH_TARGETS ${name})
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
  set_property(GLOBAL APPEND PROPERTY LV_PCH_TARGETS ${name})
  # Line tables only for the tests' own code (the libraries they test keep
  # their full debug information): smaller objects, faster links. The tests'
  # own code is built at -Og: about 40 % less compile time per batch than
  # -O2, while the code under test is the libraries' -O2 code the programs
  # link (without -ffast-math the levels give the same floating-point
  # results).
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1 -Og>)
  if(LV_SANITIZE)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/sanitizer_options.cpp)
  endif()
  if(LV_TSAN)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/tsan_options.cpp)
  endif()
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/x_display.cpp
                                 ${PROJECT_SOURCE_DIR}/tests/stall_guard.cpp)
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
