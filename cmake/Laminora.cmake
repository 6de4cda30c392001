# Shared build settings and helper functions.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC OFF)
# moc reads only the target's own headers; by default a target's moc step waits until every
# target it links is built, which kept the Qt layers and all test programs from compiling until
# the CGAL units of the mesh libraries were done (one core idle on a 2-core machine).
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# Options of every unit but the test oracles (lam_oracle_units): scripts/test.sh gives the optimised
# build's -O3 -DNDEBUG here and leaves CMAKE_CXX_FLAGS_RELEASE empty, which an oracle could not drop.
set(LAM_COMPILE_OPTIONS "" CACHE STRING "Compile options of every unit but the test oracles (a list)")
add_compile_options(${LAM_COMPILE_OPTIONS})
add_compile_options(-Wall -Wextra)

if(LAM_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LAM_BUILD_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # Coverage feedback from all code under test, not only from the fuzz targets.
  # Stop at the first UndefinedBehaviorSanitizer report, so that fork mode cannot hide one.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()

if(LAM_SANITIZE STREQUAL "address")
  # vptr checks misfire on classes whose type info is hidden in our shared libraries.
  set(_san -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
elseif(LAM_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT LAM_SANITIZE STREQUAL "")
  message(FATAL_ERROR "LAM_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The memory limit (MB) of the control group this process runs in, the lowest along its path,
# cgroup v2 or v1; 0 when there is none or it cannot be read.
function(lam_cgroup_memory_mb out)
  set(_least 0)
  if(EXISTS /proc/self/cgroup)
    file(STRINGS /proc/self/cgroup _lines)
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "^0::(.*)$")
        set(_files memory.max)
        set(_root /sys/fs/cgroup)
      elseif(_line MATCHES "^[0-9]+:[^:]*memory[^:]*:(.*)$")
        set(_files memory.limit_in_bytes)
        set(_root /sys/fs/cgroup/memory)
      else()
        continue()
      endif()
      set(_path "${CMAKE_MATCH_1}")
      foreach(_up RANGE 64)
        set(_file "${_root}${_path}/${_files}")
        string(REPLACE "//" "/" _file "${_file}")
        if(EXISTS "${_file}")
          file(READ "${_file}" _value)
          string(STRIP "${_value}" _value)
          # "max" or a figure near 2^63 means no limit.
          string(LENGTH "${_value}" _digits)
          if(_value MATCHES "^[0-9]+$" AND _digits LESS 16)
            math(EXPR _mb "${_value} / 1048576")
            if(_least EQUAL 0 OR _mb LESS _least)
              set(_least ${_mb})
            endif()
          endif()
        endif()
        if(_path STREQUAL "/" OR _path STREQUAL "")
          break()
        endif()
        get_filename_component(_path "${_path}" DIRECTORY)
      endforeach()
    endforeach()
  endif()
  set(${out} ${_least} PARENT_SCOPE)
endfunction()

# Compile jobs by memory and cores (Ninja): a CGAL translation unit needs up to 3.4 GB under the
# sanitizers (2.3 GB optimised), every other compile or link about 1 GB. Targets that hold CGAL
# units (lam_cgal_units) compile in the pool lam_heavy, every other compile and link runs in
# lam_light. The heavy pool takes as many jobs as three quarters of the memory hold while two
# light jobs still fit beside them; the light pool what memory is left, but no more jobs than
# cores: Ninja starts cores + 2 jobs, and on 2 cores one CGAL job beside three others got half a
# core, so the CGAL units, one after another, ended long after the rest and the build's last part
# ran on one core. The memory is what is free when CMake runs, no more than the control group's
# limit (scripts/test.sh runs it before every build, so a loaded machine gets smaller pools), or
# LAM_BUILD_MEMORY_MB when set; the cores are those this process may run on.
set(LAM_BUILD_MEMORY_MB 0 CACHE STRING "Memory (MB) the build may use; 0: what is free when CMake runs")
if(CMAKE_GENERATOR MATCHES "Ninja")
  if(LAM_BUILD_MEMORY_MB GREATER 0)
    set(_mem ${LAM_BUILD_MEMORY_MB})
  else()
    cmake_host_system_information(RESULT _mem QUERY AVAILABLE_PHYSICAL_MEMORY)
    lam_cgroup_memory_mb(_limit)
    if(_limit GREATER 0)
      # A container's limit: the free memory of the host says nothing about it. Keep an eighth
      # for the page cache and what else runs in it.
      math(EXPR _limit "${_limit} * 7 / 8")
      if(_limit LESS _mem)
        set(_mem ${_limit})
      endif()
    endif()
  endif()
  # nproc counts the cores of this process's affinity mask, as Ninja does.
  cmake_host_system_information(RESULT _cores QUERY NUMBER_OF_LOGICAL_CORES)
  find_program(LAM_NPROC nproc)
  mark_as_advanced(LAM_NPROC)
  if(LAM_NPROC)
    execute_process(COMMAND ${LAM_NPROC} OUTPUT_VARIABLE _n OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_n MATCHES "^[0-9]+$" AND _n GREATER 0)
      set(_cores ${_n})
    endif()
  endif()
  if(LAM_SANITIZE)
    set(_heavy_mb 3400)
  else()
    set(_heavy_mb 2400)
  endif()
  set(_light_mb 1000)
  math(EXPR _heavy "${_mem} * 3 / 4 / ${_heavy_mb}")
  math(EXPR _fit "(${_mem} - 2 * ${_light_mb}) / ${_heavy_mb}")
  if(_fit LESS _heavy)
    set(_heavy ${_fit})
  endif()
  if(_heavy LESS 1)
    set(_heavy 1)
  endif()
  math(EXPR _light "(${_mem} - ${_heavy} * ${_heavy_mb}) / ${_light_mb}")
  if(_cores LESS _light)
    set(_light ${_cores})
  endif()
  if(_light LESS 1)
    set(_light 1)
  endif()
  set_property(GLOBAL PROPERTY JOB_POOLS lam_heavy=${_heavy} lam_light=${_light})
  set(CMAKE_JOB_POOL_COMPILE lam_light)
  set(CMAKE_JOB_POOL_LINK lam_light)
  message(STATUS "Build jobs: ${_heavy} CGAL and ${_light} other at once (${_mem} MB)")
endif()

# CGAL translation units. They compile as an object library of their own in the heavy pool
# (above), with the build settings of their target, whose other units stay in the light pool: on
# a small machine the heavy pool holds one job, and a whole target in it would compile one unit
# at a time. Under AddressSanitizer
# CGAL's string literals and static data become hundreds of thousands of instrumented globals,
# whose descriptors and redzones are relocated, registered and scanned by every test process at
# start-up: these units keep every access check and UndefinedBehaviorSanitizer check; only the
# globals they define go without redzones. They compile alone (no unity groups) in every
# configuration.
#   lam_cgal_units(<target> <source> ...)   (call in the folder that adds the target)
function(lam_cgal_units target)
  set(_obj ${target}_cgal)
  set(_units "")
  foreach(_src IN LISTS ARGN)
    get_filename_component(_abs "${_src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND _units "${_abs}")
  endforeach()
  get_target_property(_sources ${target} SOURCES)
  set(_keep "")
  foreach(_src IN LISTS _sources)
    get_filename_component(_abs "${_src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT _abs IN_LIST _units)
      list(APPEND _keep "${_src}")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${_keep})
  add_library(${_obj} OBJECT ${_units})
  set_target_properties(${_obj} PROPERTIES JOB_POOL_COMPILE lam_heavy AUTOMOC OFF UNITY_BUILD OFF)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${_obj}>)
  if(LAM_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE ${_units} APPEND PROPERTY COMPILE_OPTIONS --param=asan-globals=0)
  endif()
  # The target's settings are complete only at the end of its folder.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _lam_cgal_units_settings ${target} ${_obj})")
endfunction()

function(_lam_cgal_units_settings target obj)
  foreach(_p INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES LINK_LIBRARIES
             CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
    get_target_property(_v ${target} ${_p})
    if(NOT _v STREQUAL "_v-NOTFOUND")
      set_property(TARGET ${obj} PROPERTY ${_p} "${_v}")
    endif()
  endforeach()
  # What CMake defines for the units of a shared library.
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "SHARED_LIBRARY")
    get_target_property(_symbol ${target} DEFINE_SYMBOL)
    if(NOT _symbol)
      set(_symbol ${target}_EXPORTS)
    endif()
    target_compile_definitions(${obj} PRIVATE ${_symbol})
  endif()
endfunction()

# Test oracles: test code that only judges results (CGAL's exact volumes and solid checks, the
# trials' judgements, the support judge), never code under test. They compile optimised (-O3
# -DNDEBUG, as the optimised build compiles) and without sanitizer instrumentation, in an object
# library of their own in the heavy pool, so that the sanitizer test run spends no time in
# unoptimised, instrumented judges. Their command is the same in a Debug build and in a build
# whose configuration flags are empty, given the same CMAKE_CXX_FLAGS_DEBUG (scripts/test.sh: the
# sanitizer build and the optimised one), so that the second build of a cold CI run takes them
# from ccache. Only the given usage requirements reach them (no configuration-dependent
# definitions of Qt or oneTBB): the units include only headers of the project and of those targets.
#   lam_oracle_units(<target> SOURCES <source> ... [USES <target> ...] [INCLUDES <dir> ...])
function(lam_oracle_units target)
  cmake_parse_arguments(ARG "" "" "SOURCES;USES;INCLUDES" ${ARGN})
  set(_obj ${target}_oracle)
  add_library(${_obj} OBJECT ${ARG_SOURCES})
  separate_arguments(_debug UNIX_COMMAND "${CMAKE_CXX_FLAGS_DEBUG}")
  # CGAL's lazy kernel lays its nodes out differently under ThreadSanitizer (CGAL/Lazy.h tests
  # __SANITIZE_THREAD__): an uninstrumented judge would give the code under test template code
  # of the other layout, which crashes the first exact boolean. ASan changes no layout.
  set(_tsan "")
  if(LAM_SANITIZE STREQUAL "thread")
    set(_tsan ";-fsanitize=thread")
  endif()
  set_target_properties(${_obj} PROPERTIES JOB_POOL_COMPILE lam_heavy AUTOMOC OFF UNITY_BUILD OFF
                        POSITION_INDEPENDENT_CODE OFF
                        COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:${_debug}>;-O3;-g0;-DNDEBUG;-Wall;-Wextra;-fPIC${_tsan}"
                        INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR};${ARG_INCLUDES}")
  target_link_libraries(${_obj} PRIVATE ${ARG_USES})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${_obj}>)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
endfunction()

# The program's folder in the build tree: the program file and its translations folder.
set(LAM_PROGRAM_DIR ${PROJECT_BINARY_DIR}/app)
# The source folders whose texts reach the user through the translation system: lupdate reads
# them for the .ts sources (resources/) and the translation tests check them (tests/app/).
set(LAM_TEXT_FOLDERS app ui scene operations slicing supports params formats foundation geometry)

find_package(Threads REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network OpenGL Svg Test)

# Ninja's moc step only tracks files it already knew, so a header added to a globbed
# source list would never be moc'ed in an existing build: drop its stamp when the list changes.
function(lam_refresh_autogen target sources)
  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(_old "")
  if(EXISTS ${_list})
    file(READ ${_list} _old)
  endif()
  if(NOT _old STREQUAL "${sources}")
    file(WRITE ${_list} "${sources}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# One static library per program layer, so that tests link layers without the GUI.
#   lam_add_layer(<name> SOURCES ... DEPS ...)
function(lam_add_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  lam_refresh_autogen(${name} "${ARG_SOURCES}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# A shared mesh library with hidden visibility and one exported header folder. The
# parallel helpers in libs/internal/bv_parallel are private to the mesh libraries.
#   lam_add_mesh_library(<name> SOURCES ... DEPS ... PRIVATE_DEPS ...)
function(lam_add_mesh_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    AUTOMOC OFF)
  string(TOUPPER ${name} _up)
  target_compile_definitions(${name} PRIVATE ${_up}_BUILDING)
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/libs/internal/bv_parallel
            ${PROJECT_SOURCE_DIR}/libs/internal/bv_kernels)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# A GoogleTest program registered with CTest (cmake/LamTestList.cmake): each test suite runs in
# one process as the CTest test "<Suite>.*"; cases matching an ISOLATED pattern (GoogleTest
# syntax, e.g. "MainWindowTest.*" or "Suite.Case") run each in a process of their own as
# "<Suite>.<Case>".
#   lam_add_test(<name> SOURCES ... DEPS ... [LABELS ...] [ISOLATED <pattern> ...]
#                [UNITY_SKIP <file name> ...] [GL])
# GL marks a program that draws through a real GL context: it gets the label "gl" and every test
# case runs in its own process under its own Xvfb with a 24-bit screen on Qt's xcb platform (GLEW
# needs GLX, so neither the offscreen platform, EGL nor Wayland will do). A missing display or GL
# driver makes these tests fail, never skip.
function(lam_add_test name)
  cmake_parse_arguments(ARG "GL" "" "SOURCES;DEPS;LABELS;ISOLATED;UNITY_SKIP" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Test code is mostly assertion macros: unoptimised it compiles about a third faster, while the
  # code under test keeps the configuration's optimisation. In an optimised build test code gets
  # -O1 (about 30 % less compile time than -O3; the judges that do heavy work are oracles at -O3).
  target_compile_options(${name} PRIVATE $<IF:$<CONFIG:Debug>,-O0,-O1>)
  # Every test process starts the program anew; a position-dependent program skips the hundreds
  # of thousands of start-up relocations a sanitized one carries. ThreadSanitizer needs PIE.
  if(NOT LAM_SANITIZE STREQUAL "thread")
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE LAM_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  # The test files compile in four unity groups per program, by a hash of the file name, so that
  # a new file changes only its own group: a group parses the headers and emits the inline code of
  # Qt, GoogleTest and the layers once instead of once per file (about a quarter of the compile
  # time). A file whose file-local names repeat another file's of the folder is named in
  # UNITY_SKIP and compiles alone; GL programs, which include GLEW before gl.h file by file, too.
  if(LAM_TEST_UNITY AND NOT ARG_GL)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # A grouped file counts as included, so GCC would warn about every fixture of an anonymous
    # namespace that a test class derives from; within one program that is harmless.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    foreach(_src IN LISTS ARG_SOURCES)
      get_filename_component(_base "${_src}" NAME)
      if(NOT _base IN_LIST ARG_UNITY_SKIP)
        string(MD5 _hash "${_base}")
        string(SUBSTRING "${_hash}" 0 1 _digit)
        math(EXPR _group "0x${_digit} % 4")
        set_property(SOURCE "${_src}" PROPERTY UNITY_GROUP "unity${_group}")
      endif()
    endforeach()
  endif()
  set(_labels ${ARG_LABELS})
  set(_env "QT_QPA_PLATFORM=offscreen")
  set(_runner "")
  set(_isolated ${ARG_ISOLATED})
  if(ARG_GL)
    find_program(LAM_XVFB_RUN xvfb-run REQUIRED)
    # tests/gl_run.sh repeats a run (at most twice) only when LeakSanitizer's tracer crashed after a pass.
    set(_runner "${PROJECT_SOURCE_DIR}/tests/gl_run.sh;${LAM_XVFB_RUN};-a;-s;-screen 0 1280x1024x24")
    list(APPEND _labels gl)
    set(_isolated "*")
    # llvmpipe rasterises on the calling thread and Mesa keeps no shader cache: no Mesa threads
    # for ThreadSanitizer to watch, no files outside the build, and no core-count threads per
    # test on a shared machine.
    set(_env "QT_QPA_PLATFORM=xcb;LP_NUM_THREADS=0;MESA_SHADER_CACHE_DISABLE=true")
  endif()
  # CTest lists the program's cases when the program is newer than the last listing.
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake)
  string(CONCAT _content
    "set(LAM_TEST_PROGRAM [==[$<TARGET_FILE:${name}>]==])\n"
    "set(LAM_TEST_RUNNER [==[${_runner}]==])\n"
    "set(LAM_TEST_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_list.txt]==])\n"
    "set(LAM_TEST_LABELS [==[${_labels}]==])\n"
    "set(LAM_TEST_ENV [==[${_env}]==])\n"
    "set(LAM_TEST_ISOLATED [==[${_isolated}]==])\n"
    "include([==[${PROJECT_SOURCE_DIR}/cmake/LamTestList.cmake]==])\n")
  file(GENERATE OUTPUT ${_include} CONTENT "${_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()

# One GoogleTest program per test folder: every tests/<folder>/<Name>Test.cpp, found by glob, goes
# into <path>_tests (tests/ui/kit -> ui_kit_tests), every <Name>GlTest.cpp into the GL program
# <path>_gl_tests (see lam_add_test). Linking one program per folder instead of one per file keeps
# the sanitizer build's links and code generation steps few as the suites grow. Each test suite
# is one CTest test "<Suite>.*" (see lam_add_test), labelled with the folder; ISOLATED patterns
# give cases a process of their own. Test files of one folder share a program: file-local
# helpers go in an anonymous namespace, and two files may not define the same test.
#   lam_add_test_folder(DEPS ... [LABELS ...] [ISOLATED <pattern> ...] [UNITY_SKIP <file name> ...])
function(lam_add_test_folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS;ISOLATED;UNITY_SKIP" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  set(_gl_tests ${_tests})
  list(FILTER _gl_tests INCLUDE REGEX "GlTest\\.cpp$")
  list(FILTER _tests EXCLUDE REGEX "GlTest\\.cpp$")
  get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(RELATIVE_PATH _path ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _name "${_path}")
  if(_tests)
    lam_add_test(${_name}_tests SOURCES ${_tests} DEPS ${ARG_DEPS} LABELS ${_folder} ${ARG_LABELS}
                 ISOLATED ${ARG_ISOLATED} UNITY_SKIP ${ARG_UNITY_SKIP})
  endif()
  if(_gl_tests)
    lam_add_test(${_name}_gl_tests SOURCES ${_gl_tests} DEPS ${ARG_DEPS} LABELS ${_folder} ${ARG_LABELS} GL)
  endif()
endfunction()
