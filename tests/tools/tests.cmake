# Round trip of every program in the tree: assemble, list, assemble the
# listing, and expect the same code and literal files. The programs are
# found when the test runs, so new ones are covered without a new configure.
add_test(NAME dcode_round_trip
  COMMAND ${CMAKE_COMMAND}
    -DDCASM=$<TARGET_FILE:dcasm> -DDCDIS=$<TARGET_FILE:dcdis>
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/dcode_round_trip
    -P ${CMAKE_CURRENT_LIST_DIR}/round_trip.cmake)

# tools/OPCODES.md is what the opcode table and its lists give.
add_test(NAME opcodes_md_current COMMAND opcodes_md --check ${CMAKE_SOURCE_DIR}/tools/OPCODES.md)

# Every handler of the opcode table lives in a *_commands.cpp file.
add_test(NAME handler_files COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/handler_files.py ${CMAKE_SOURCE_DIR})
