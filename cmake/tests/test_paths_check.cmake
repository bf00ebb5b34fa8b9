# Run as `cmake -DWORK=<folder> -P test_paths_check.cmake`: each entry's line, sourced by bash, must
# set the variable of the entry's name to the entry's value, byte for byte.
include(${CMAKE_CURRENT_LIST_DIR}/../test_paths.cmake)

# name | value, the value as the test must read it.
set(cases
  "VEY_E2E_PROGRAM|/build/bin/vey-client-e2e"
  "VEY_PATH_2|/a b/c"
  "A1B2|it's here"
  "VEY_X|a=b=c"
  "VEY_Y|$HOME and `true` and \\n"
  "VEY_EMPTY|")
set(failures 0)
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} name)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${case}" ${start} -1 value)
  vey_test_path_line(line "${name}=${value}")
  file(WRITE ${WORK}/case.env "${line}")
  execute_process(COMMAND bash -c "set -u; source \"$1\"; printf '%s' \"\${${name}}\"" bash ${WORK}/case.env
                  OUTPUT_VARIABLE read ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT read STREQUAL value)
    message(SEND_ERROR "${name}: wrote '${line}', bash read '${read}' (status ${status} ${error}), wanted '${value}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} test path lines read back wrong")
endif()
