# Run by CTest: builds lockstep_replay once per variant, plays the log on
# each build and on the main one, and fails at the first step whose hashes
# differ. Arguments (-D): SOURCE, WORK, GENERATOR, MAIN, DATA and VARIANTS, a
# list of "name|C compiler|C++ compiler|flags". With BUILD_ONLY set it only
# builds the variants, each with the targets of TARGETS (a list; by default
# lockstep_replay alone), into the folders a later run without BUILD_ONLY
# then finds up to date.
cmake_minimum_required(VERSION 3.25)
if(NOT TARGETS)
  set(TARGETS lockstep_replay)
endif()

function(play name exe out_var)
  execute_process(COMMAND ${exe} ${DATA} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lockstep: the ${name} build ended with ${rc}:\n${out}${err}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  list(LENGTH lines n)
  # start, prices, persons, buildings, money, vitality, valuation, credits,
  # clock, town, family
  if(NOT n EQUAL 11)
    message(FATAL_ERROR "lockstep: the ${name} build printed ${n} steps, not 11:\n${out}${err}")
  endif()
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

if(NOT BUILD_ONLY)
  play(main "${MAIN}" reference)
  message(STATUS "main build (this build's compiler and flags):")
  foreach(line IN LISTS reference)
    message(STATUS "  ${line}")
  endforeach()
endif()

# The cores this test may run on: nproc honours the affinity mask (CI pins the
# run to two cores), where the host query counts every core of the machine and
# would start three times as many compiles as there are cores to run them.
execute_process(COMMAND nproc OUTPUT_VARIABLE cores RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT cores MATCHES "^[0-9]+$")
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
endif()
if(cores GREATER 6)
  set(cores 6)
endif()

set(failed "")
foreach(variant IN LISTS VARIANTS)
  string(REPLACE "|" ";" parts "${variant}")
  list(GET parts 0 name)
  list(GET parts 1 cc)
  list(GET parts 2 cxx)
  list(GET parts 3 flags)
  find_program(cc_path NAMES ${cc} NO_CACHE)
  find_program(cxx_path NAMES ${cxx} NO_CACHE)
  if(NOT cc_path OR NOT cxx_path)
    message(FATAL_ERROR "lockstep: no compiler for the ${name} build ('${cc}', '${cxx}'); "
                        "./x test installs clang")
  endif()
  set(cc ${cc_path})
  set(cxx ${cxx_path})
  unset(cc_path)
  unset(cxx_path)
  set(dir ${WORK}/${name})
  string(TIMESTAMP t0 "%s")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${dir} -G ${GENERATOR}
            -DCMAKE_BUILD_TYPE= -DCMAKE_C_COMPILER=${cc} -DCMAKE_CXX_COMPILER=${cxx}
            "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_CXX_FLAGS=${flags}"
            -DORVEK_LOCKSTEP_VARIANT=ON -DORVEK_SANITIZE=OFF -DORVEK_TESTS=ON -DORVEK_BENCH=OFF
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lockstep: configuring the ${name} build (${flags}) failed:\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir} --target ${TARGETS} -j ${cores}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lockstep: building the ${name} build failed:\n${out}${err}")
  endif()
  string(TIMESTAMP t1 "%s")
  math(EXPR secs "${t1} - ${t0}")
  if(BUILD_ONLY)
    list(JOIN TARGETS " and " built)
    message(STATUS "${name} build (${cxx} ${flags}): ${built} configured and built in ${secs} s")
    continue()
  endif()
  play(${name} ${dir}/tests/lockstep/lockstep_replay lines)
  set(step 0)
  set(diverged "")
  foreach(line IN LISTS lines)
    list(GET reference ${step} want)
    if(NOT line STREQUAL want AND NOT diverged)
      set(diverged "  main:   ${want}\n  ${name}: ${line}")
    endif()
    math(EXPR step "${step} + 1")
  endforeach()
  if(diverged)
    message(STATUS "${name} build (${cxx} ${flags}, ${secs} s to configure and build): DIFFERS\n${diverged}")
    list(APPEND failed ${name})
  else()
    message(STATUS "${name} build (${cxx} ${flags}, ${secs} s to configure and build): same hashes at all 11 steps")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "lockstep: the model differs between builds: ${failed}")
endif()
