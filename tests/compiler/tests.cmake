# The compiler's command line and the run-time's use of its output: exit
# statuses, nothing written on an error, file lookup whatever the case and
# through -I, the map in dcdis and after a run-time error, and run by source.
add_test(NAME compiler_command_line
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/command_line.py
    $<TARGET_FILE:zevc> $<TARGET_FILE:zev> $<TARGET_FILE:dcdis>)
