# Runs each program on a sample input and shows its exact output between [ and ].
# A newline shows as \n, so a trailing blank or a missing final newline can be seen.
# Called by the demo target with BIN_DIR set to the folder that holds the programs.
cmake_minimum_required(VERSION 3.25)

set(samples
    rem-dups "7 10 20 20 30 30 30 30"
    last-occur "5 1 2 2 2 3 2"
    left-rotate ""
    max-even-odd ""
    factorial-digits "3 1 5 10"
    vector-grid ""
    name-echo "Ada Lovelace\\n"
    string-walk ""
)

function(visible text out_var)
    string(REPLACE "\n" "\\n" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

set(input_file "${BIN_DIR}/demo-input.txt")
while(samples)
    list(POP_FRONT samples name input)
    string(REPLACE "\\n" "\n" raw_input "${input}")
    file(WRITE "${input_file}" "${raw_input}")
    execute_process(COMMAND "${BIN_DIR}/${name}"
        INPUT_FILE "${input_file}"
        OUTPUT_VARIABLE output
        ERROR_VARIABLE errors
        RESULT_VARIABLE status)
    visible("${output}" shown)
    if(input STREQUAL "")
        set(input "(nothing)")
    endif()
    set(entry "${name}\n  input:  ${input}\n  output: [${shown}]\n  exit status: ${status}")
    if(NOT errors STREQUAL "")
        string(STRIP "${errors}" errors)
        string(APPEND entry "\n  stderr: ${errors}")
    endif()
    # message() writes to standard error; the listing belongs on standard output.
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${entry}")
endwhile()
file(REMOVE "${input_file}")
