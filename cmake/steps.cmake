# Instrumented copies of the programs' sources, which record the states of each program's
# operation step by step (steps/instrument.py, steps/steps.hpp). The tests, the guide and the
# page build them from here, so all three step through the same copies.

# The functions of each program that are stepped; "=NAME" names the variable that is the state a
# picture draws, where it is not an array and its count.
set(stepped_functions_rem-dups remDups)
set(stepped_functions_last-occur lastOccur)
set(stepped_functions_left-rotate leftRotateby1)
set(stepped_functions_max-even-odd maxEvenOdd)
set(stepped_functions_factorial-digits digitsInFactorial digitsByFastSum logSumTo addLog10
    digitsFromLogSum digitsByStirling)
set(stepped_functions_vector-grid main=rows)
set(stepped_functions_name-echo main)
set(stepped_functions_string-walk main=text)
# The variables of main whose value the step view may give in place of the program's own.
set(stepped_given_vector-grid rowCount columnCount)
set(stepped_given_string-walk text)

set(steps_header ${PROJECT_SOURCE_DIR}/steps/steps.hpp)
set(instrument_script ${PROJECT_SOURCE_DIR}/steps/instrument.py)

# Sets STEPS_PYTHON to a Python that has clang's bindings (Debian's python3-clang-14), or to
# nothing. Debian installs them for its own python3, which may not be the first on the path.
function(find_steps_python)
    if(DEFINED CACHE{STEPS_PYTHON})
        return()
    endif()
    find_package(Python3 QUIET COMPONENTS Interpreter)
    set(found "")
    foreach(candidate IN ITEMS ${Python3_EXECUTABLE} /usr/bin/python3)
        execute_process(COMMAND ${candidate} -c "import clang.cindex; clang.cindex.Index.create()"
                        RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
        if(NOT failed)
            set(found ${candidate})
            break()
        endif()
    endforeach()
    set(STEPS_PYTHON "${found}" CACHE FILEPATH "A Python with clang's bindings, for the steps")
endfunction()

# Writes the instrumented copy of PROGRAM's source to OUT; RENAME gives its functions a prefix.
function(add_instrumented_source program out)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "RENAME;FROM" "")
    find_steps_python()
    if(NOT STEPS_PYTHON)
        message(FATAL_ERROR "The steps need clang's Python bindings: apt-get install "
                            "python3-clang-14")
    endif()
    set(source ${arg_FROM})
    if(NOT source)
        get_target_property(source ${program} SOURCES)
        set(source ${PROJECT_SOURCE_DIR}/${source})
    endif()
    set(functions "")
    foreach(function IN LISTS stepped_functions_${program})
        list(APPEND functions --function ${function})
    endforeach()
    foreach(variable IN LISTS stepped_given_${program})
        list(APPEND functions --given ${variable})
    endforeach()
    set(rename "")
    if(arg_RENAME)
        set(rename --rename ${arg_RENAME})
    endif()
    add_custom_command(
        OUTPUT ${out}
        COMMAND ${STEPS_PYTHON} ${instrument_script} ${source} ${out} ${functions} ${rename}
        DEPENDS ${source} ${instrument_script}
        COMMENT "Instrumenting ${program} for its steps"
        VERBATIM)
endfunction()

# Makes TARGET's sources see steps.hpp as if each began by including it, so that the copies keep
# the original's line numbers.
function(include_steps_header target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /FI${steps_header})
    else()
        target_compile_options(${target} PRIVATE -include ${steps_header})
    endif()
endfunction()

# The step build of PROGRAM as TARGET: its instrumented copy, and with MISTAKES the copies of its
# common mistakes too (web/build/mistakes.json), each renamed with a prefix of its own, under the
# main that steps/compare.hpp runs them with, which steps/step-main.mjs writes.
function(add_step_build program target)
    cmake_parse_arguments(PARSE_ARGV 2 arg "MISTAKES" "" "")
    find_program(NODE node REQUIRED)
    string(MAKE_C_IDENTIFIER ${program} id)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/steps/${target})
    set(sources ${folder}/v0.cpp)
    add_instrumented_source(${program} ${folder}/v0.cpp RENAME v0_)
    set_source_files_properties(${folder}/v0.cpp PROPERTIES COMPILE_DEFINITIONS main=v0_main)
    if(arg_MISTAKES)
        set(mistakes_json ${PROJECT_SOURCE_DIR}/web/build/mistakes.json)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${mistakes_json})
        file(READ ${mistakes_json} json)
        string(JSON count LENGTH ${json} ${program})
        get_target_property(source ${program} SOURCES)
        set(made "")
        foreach(at RANGE 1 ${count})
            math(EXPR index "${at} - 1")
            string(JSON mistake GET ${json} ${program} ${index} id)
            list(APPEND made ${folder}/mistakes/${mistake}.cpp)
        endforeach()
        add_custom_command(
            OUTPUT ${made}
            COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/web/build/mistakes.mjs ${program}
                    ${PROJECT_SOURCE_DIR}/${source} ${folder}/mistakes
            DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${mistakes_json}
                    ${PROJECT_SOURCE_DIR}/web/build/mistakes.mjs
            COMMENT "Making ${program}'s common mistakes"
            VERBATIM)
        set(at 1)
        foreach(file IN LISTS made)
            add_instrumented_source(${program} ${folder}/v${at}.cpp RENAME v${at}_ FROM ${file})
            # A mistake may well warn; it is built to be shown, not to be kept.
            set_source_files_properties(${folder}/v${at}.cpp PROPERTIES
                COMPILE_DEFINITIONS main=v${at}_main COMPILE_OPTIONS -Wno-error)
            list(APPEND sources ${folder}/v${at}.cpp)
            math(EXPR at "${at} + 1")
        endforeach()
    endif()
    list(LENGTH sources copies)
    add_custom_command(
        OUTPUT ${folder}/main.cpp
        COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/steps/step-main.mjs ${program} ${copies}
                ${folder}/main.cpp
        DEPENDS ${PROJECT_SOURCE_DIR}/steps/step-main.mjs
        VERBATIM)
    add_executable(${target} ${sources} ${folder}/main.cpp)
    include_steps_header(${target})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/steps)
endfunction()
