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
