# One ctest case per directory under tests/e2e holding a prog.dcs (or a
# `program` file naming a source elsewhere).
file(GLOB ZEV_E2E_CASES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*/prog.dcs
  ${CMAKE_CURRENT_LIST_DIR}/*/program)
foreach(prog ${ZEV_E2E_CASES})
  get_filename_component(case_dir ${prog} DIRECTORY)
  get_filename_component(case_name ${case_dir} NAME)
  add_test(NAME e2e.${case_name}
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/run_case.py $<TARGET_FILE:zev> $<TARGET_FILE:dcasm> ${case_dir})
endforeach()
# The database and index files of the cases are the test file builder's:
# the files in the tree must be what it makes (see README.md here).
add_executable(make_fixtures ${CMAKE_CURRENT_LIST_DIR}/db_fixtures/make_fixtures.cpp)
target_include_directories(make_fixtures PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
add_test(NAME e2e_fixtures_as_built COMMAND make_fixtures --check ${CMAKE_CURRENT_LIST_DIR})
