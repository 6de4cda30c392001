# Read by CTest (through <program>_tests.cmake, written by lam_add_test): lists the GoogleTest
# program's test cases and registers the CTest tests that run them.
#
# Every test suite of the program runs in one process as the CTest test "<Suite>.*"; cases that
# match LAM_TEST_ISOLATED (GoogleTest patterns) run each in a process of their own under their
# own name "<Suite>.<Case>". With the environment variable LAM_TEST_PER_CASE=1 every case is its
# own CTest test and process, as for `ctest -R <Suite>.<Case>`.
#
# Set by the including file: LAM_TEST_PROGRAM, LAM_TEST_RUNNER (a command that runs the program,
# may be empty), LAM_TEST_LIST (the cached listing), LAM_TEST_LABELS, LAM_TEST_ENV,
# LAM_TEST_ISOLATED.

# One argument in CMake's bracket quoting, for the generated add_test lines.
function(_lam_quote out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

function(_lam_register name filter)
  set(_line "add_test(")
  _lam_quote(_q "${name}")
  string(APPEND _line "${_q}")
  foreach(_arg IN LISTS LAM_TEST_RUNNER)
    _lam_quote(_q "${_arg}")
    string(APPEND _line " ${_q}")
  endforeach()
  _lam_quote(_q "${LAM_TEST_PROGRAM}")
  string(APPEND _line " ${_q}")
  _lam_quote(_q "--gtest_filter=${filter}")
  string(APPEND _line " ${_q})\n")
  set(_props "LABELS [==[${LAM_TEST_LABELS}]==] ENVIRONMENT [==[${LAM_TEST_ENV}]==]")
  # Larger groups first, so that a long one does not start last on a two-core machine.
  if(ARGC GREATER 2)
    string(APPEND _props " COST ${ARGV2}")
  endif()
  _lam_quote(_q "${name}")
  string(APPEND _line "set_tests_properties(${_q} PROPERTIES ${_props})\n")
  set_property(GLOBAL APPEND_STRING PROPERTY _lam_tests "${_line}")
endfunction()

# A GoogleTest pattern ('*' any text, '?' one character) as an anchored regular expression.
function(_lam_pattern_regex out pattern)
  string(REGEX REPLACE "([][.+^$(){}|\\\\])" "\\\\\\1" _re "${pattern}")
  string(REPLACE "*" ".*" _re "${_re}")
  string(REPLACE "?" "." _re "${_re}")
  set(${out} "^${_re}$" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${LAM_TEST_PROGRAM}")
  # Not built: the test fails and names the missing program.
  add_test("${LAM_TEST_PROGRAM}_NOT_BUILT" "${LAM_TEST_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${LAM_TEST_LIST}" OR "${LAM_TEST_PROGRAM}" IS_NEWER_THAN "${LAM_TEST_LIST}")
  foreach(_env IN LISTS LAM_TEST_ENV)
    string(REGEX MATCH "^([^=]+)=(.*)$" _m "${_env}")
    set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
  endforeach()
  execute_process(COMMAND ${LAM_TEST_RUNNER} "${LAM_TEST_PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _rc TIMEOUT 120)
  if(NOT _rc EQUAL 0)
    file(REMOVE "${LAM_TEST_LIST}")
    # The listing failed: a test that repeats it shows why, and the run fails.
    get_filename_component(_prog "${LAM_TEST_PROGRAM}" NAME)
    add_test("${_prog}_LIST" ${LAM_TEST_RUNNER} "${LAM_TEST_PROGRAM}" --gtest_list_tests)
    set_tests_properties("${_prog}_LIST" PROPERTIES ENVIRONMENT "${LAM_TEST_ENV}")
    return()
  endif()
  file(WRITE "${LAM_TEST_LIST}" "${_listing}")
endif()

file(STRINGS "${LAM_TEST_LIST}" _lines)
set(_isolated_res "")
foreach(_p IN LISTS LAM_TEST_ISOLATED)
  _lam_pattern_regex(_re "${_p}")
  list(APPEND _isolated_res "${_re}")
endforeach()
set(_per_case "$ENV{LAM_TEST_PER_CASE}")
set_property(GLOBAL PROPERTY _lam_tests "")

# Suite lines are "<Suite>." (typed suites add "  # TypeParam = ..."), case lines "  <Case>"
# (parameterised cases add "  # GetParam() = ..."); anything else (a banner) is skipped.
set(_suite "")
set(_suites "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    list(APPEND _suites "${_suite}")
    set(_cases_${_suite} "")
  elseif(_suite AND _line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$")
    list(APPEND _cases_${_suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

foreach(_suite IN LISTS _suites)
  set(_grouped "")
  foreach(_case IN LISTS _cases_${_suite})
    set(_name "${_suite}.${_case}")
    set(_alone "${_per_case}")
    foreach(_re IN LISTS _isolated_res)
      if(_name MATCHES "${_re}")
        set(_alone 1)
      endif()
    endforeach()
    if(_alone)
      _lam_register("${_name}" "${_name}")
    else()
      list(APPEND _grouped "${_case}")
    endif()
  endforeach()
  list(LENGTH _grouped _n)
  list(LENGTH _cases_${_suite} _all)
  if(_n EQUAL _all AND _n GREATER 0)
    _lam_register("${_suite}.*" "${_suite}.*" ${_n})
  elseif(_n GREATER 0)
    list(TRANSFORM _grouped PREPEND "${_suite}.")
    list(JOIN _grouped ":" _filter)
    _lam_register("${_suite}.*" "${_filter}" ${_n})
  endif()
endforeach()

get_property(_tests GLOBAL PROPERTY _lam_tests)
cmake_language(EVAL CODE "${_tests}")
