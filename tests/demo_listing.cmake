# Runs the demo on the built programs and compares what it lists with the listing in the README,
# so that the two cannot drift apart. Called by CTest with BIN_DIR, DEMO_SCRIPT and README set.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -D BIN_DIR=${BIN_DIR} -P ${DEMO_SCRIPT}
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the demo failed with status ${status}")
endif()

# The README's listing is the code block right after the line <!-- demo listing -->.
file(READ ${README} readme)
set(opening "<!-- demo listing -->\n```\n")
string(FIND "${readme}" "${opening}" start)
if(start EQUAL -1)
    message(FATAL_ERROR "README.md has no code block after <!-- demo listing -->")
endif()
string(LENGTH "${opening}" opening_length)
math(EXPR start "${start} + ${opening_length}")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} documented)

if(NOT listing STREQUAL documented)
    message(FATAL_ERROR "the demo lists\n${listing}\nbut README.md shows\n${documented}")
endif()
