# The decimal operations against an exact oracle: a driver writes seeded
# random cases and Python's decimal module checks every one.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_executable(decimal_cases ${CMAKE_CURRENT_LIST_DIR}/decimal_cases.cpp)
target_link_libraries(decimal_cases PRIVATE zevcore)
foreach(seed 1 2)
  add_test(NAME decimal_oracle_seed_${seed}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/decimal_oracle.py
            $<TARGET_FILE:decimal_cases> --seed ${seed} --count 2000)
endforeach()
