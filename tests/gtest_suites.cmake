# Run after a test binary is linked: lists its test cases and writes the
# CTest file that registers one test per group of suites, each running every
# case of its suites in one process (`--gtest_filter=<suite>.*:<suite>.*`). Arguments (-D):
# TEST_TARGET, TEST_EXECUTABLE, TEST_EXECUTOR (a launcher list, may be
# empty), TEST_ENV (NAME=value entries every test gets), TEST_WORKING_DIR,
# TEST_EXTRA_ARGS, TEST_PROPERTIES (name/value pairs), TEST_PREFIX,
# TEST_SUFFIX, TEST_FILTER, TEST_LIST, CTEST_FILE, TEST_DISCOVERY_TIMEOUT,
# TEST_SUITES_PER_PROCESS, TEST_COSTS ("Suite=seconds,..." for the long
# suites: a process that holds them gets their sum as its COST).
cmake_minimum_required(VERSION 3.25)

function(bracket out value)  # a bracket argument that holds any text
  set(eq "=")
  while(value MATCHES "\\]${eq}\\]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${value}]${eq}]" PARENT_SCOPE)
endfunction()

set(filter_args)
if(TEST_FILTER)
  set(filter_args "--gtest_filter=${TEST_FILTER}")
endif()
execute_process(
  COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --gtest_list_tests ${filter_args}
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}${errors}")
endif()

# Suite lines start in the first column and end with '.' (a typed suite adds
# "  # TypeParam = ..."); case lines are indented. Only the suite names are
# needed, and those cannot hold ';', so list separators in parameter
# descriptions are dropped first.
string(REPLACE ";" "," output "${output}")
string(REGEX MATCHALL "[^\n]+" lines "${output}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    # A suite counts when it has a case that runs by default.
    if(NOT suite MATCHES "^DISABLED_|/DISABLED_" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      list(APPEND suites "${suite}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

# Consecutive suites share a process, up to TEST_SUITES_PER_PROCESS of them:
# under the sanitizers a process start and its exit leak scan cost more
# than most suites' bodies.
if(NOT TEST_SUITES_PER_PROCESS OR TEST_SUITES_PER_PROCESS LESS 1)
  set(TEST_SUITES_PER_PROCESS 1)
endif()
set(groups)
set(group "")
set(count 0)
foreach(suite IN LISTS suites)
  if(count EQUAL TEST_SUITES_PER_PROCESS)
    list(APPEND groups "${group}")
    set(group "")
    set(count 0)
  endif()
  if(group)
    string(APPEND group ",${suite}")
  else()
    set(group "${suite}")
  endif()
  math(EXPR count "${count} + 1")
endforeach()
if(group)
  list(APPEND groups "${group}")
endif()

string(REPLACE "," ";" costs "${TEST_COSTS}")

set(script "")
set(names)
foreach(group IN LISTS groups)
  set(cost 0)
  string(REPLACE "," ";" members "${group}")
  foreach(entry IN LISTS costs)
    if(entry MATCHES "^(.+)=([0-9]+)$")
      list(FIND members "${CMAKE_MATCH_1}" at)
      if(NOT at EQUAL -1)
        math(EXPR cost "${cost} + ${CMAKE_MATCH_2}")
      endif()
    endif()
  endforeach()
  set(name "${TEST_PREFIX}${TEST_TARGET}:${group}${TEST_SUFFIX}")
  list(APPEND names "${name}")
  bracket(q_name "${name}")
  set(command "")
  foreach(arg IN LISTS TEST_ENV TEST_EXECUTOR)
    bracket(q "${arg}")
    string(APPEND command " ${q}")
  endforeach()
  bracket(q_exe "${TEST_EXECUTABLE}")
  string(REPLACE "," ".*:" filter "${group}")
  bracket(q_filter "--gtest_filter=${filter}.*")
  string(APPEND command " ${q_exe} ${q_filter}")
  foreach(arg IN LISTS TEST_EXTRA_ARGS)
    bracket(q "${arg}")
    string(APPEND command " ${q}")
  endforeach()
  bracket(q_dir "${TEST_WORKING_DIR}")
  string(APPEND script "add_test(${q_name}${command})\n")
  string(APPEND script "set_tests_properties(${q_name} PROPERTIES WORKING_DIRECTORY ${q_dir}")
  foreach(item IN LISTS TEST_PROPERTIES)
    bracket(q "${item}")
    string(APPEND script " ${q}")
  endforeach()
  if(cost GREATER 0)
    string(APPEND script " COST ${cost}")
  endif()
  string(APPEND script ")\n")
endforeach()
if(NOT suites)
  # A binary without tests is a fault of its build, not a pass.
  bracket(q_name "${TEST_TARGET}_HAS_NO_TESTS")
  string(APPEND script "add_test(${q_name} ${TEST_TARGET}_HAS_NO_TESTS)\n")
endif()
string(REPLACE ";" "\\;" names "${names}")
string(APPEND script "set(${TEST_LIST} \"${names}\")\n")
file(WRITE "${CTEST_FILE}" "${script}")
