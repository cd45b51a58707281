# The terminal back end under a pseudo-terminal: what it draws and which
# keys it decodes from real escape sequences, and that the terminal is
# handed back on each way out. One ctest case per scenario.
add_executable(term_probe ${CMAKE_CURRENT_LIST_DIR}/term_probe.cpp)
target_link_libraries(term_probe PRIVATE zevcore)

find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(scenario draw keys poll resize no_color cursor small small_stop colours_16 colours_256 colours_true no_blink
    no_color_fields suspend stop_signal exception exit final_message)
  add_test(NAME terminal_${scenario}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/pty_test.py $<TARGET_FILE:term_probe> ${scenario})
  set_tests_properties(terminal_${scenario} PROPERTIES TIMEOUT 60)
endforeach()

# The same in a real tmux pane, typed with send-keys and read with
# capture-pane; skipped where tmux is not installed.
foreach(scenario keys wait form form_no_color line burst)
  add_test(NAME tmux_${scenario}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/tmux_test.py
      $<TARGET_FILE:zev> $<TARGET_FILE:dcasm> $<TARGET_FILE:term_probe> ${scenario})
  set_tests_properties(tmux_${scenario} PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
endforeach()

# Whole runs seen from outside, with a second process where that matters:
# files on disk while a run waits, two runs on one file, signals (also in
# the middle of PACK), the error
# line on standard error, ZEV_KEEP_SCREEN, bad clock settings.
foreach(scenario wait_write_back one_writer signals pack_signal error_stderr keep_screen bad_clock)
  add_test(NAME runs_${scenario}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/runs_test.py
      $<TARGET_FILE:zev> $<TARGET_FILE:dcasm> ${CMAKE_SOURCE_DIR}/tests/e2e/ndx_index_on_find/files/PEOPLE.DBF ${scenario})
  set_tests_properties(runs_${scenario} PROPERTIES TIMEOUT 90)
endforeach()
