# The address book of examples/addressbook, compiled by the build and run
# headless with key scripts in a directory of its own.
add_test(NAME example_addressbook
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/addressbook.py
    $<TARGET_FILE:zev> ${CMAKE_BINARY_DIR}/examples/addressbook/ ${CMAKE_SOURCE_DIR}/examples/addressbook)
