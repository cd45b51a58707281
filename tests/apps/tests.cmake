# Applications written as the users of the real folders wrote theirs, run
# headless on scratch copies of ../shared/realworld; each checks what it
# shows and leaves in the files against what the data itself gives.
foreach(app family_tree orders members posting checkbook invoices property donations stock shopper chkbook videolog mailer library contacts)
  add_test(NAME app_${app} COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/${app}.py $<TARGET_FILE:zev>)
  set_tests_properties(app_${app} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
