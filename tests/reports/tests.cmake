# The report forms users wrote, printed against the databases beside them.
add_test(NAME realworld_report_forms
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/realworld_forms.py $<TARGET_FILE:zevc> $<TARGET_FILE:zev>)
set_tests_properties(realworld_report_forms PROPERTIES SKIP_RETURN_CODE 77)
