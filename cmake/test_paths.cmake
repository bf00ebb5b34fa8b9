# One line of the build folder's test-paths.env: `entry` is NAME=VALUE as vey_test_path() recorded it.
# The name runs to the first '=' (digits included), the value is everything after it, quoted for the
# shell so that any character in a path (a quote, a dollar, a space) reaches the test as written.
function(vey_test_path_line out entry)
  string(FIND "${entry}" "=" equals)
  if(equals LESS 1)
    message(FATAL_ERROR "a test path needs NAME=VALUE: '${entry}'")
  endif()
  string(SUBSTRING "${entry}" 0 ${equals} name)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "a test path's name must be a shell variable name: '${name}'")
  endif()
  math(EXPR start "${equals} + 1")
  string(SUBSTRING "${entry}" ${start} -1 value)
  string(REPLACE "'" "'\\''" value "${value}")
  set(${out} "export ${name}='${value}'\n" PARENT_SCOPE)
endfunction()
