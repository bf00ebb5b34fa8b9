# Writes build_id.cpp with the 12-hex-digit build id: the git commit when there is one, else a
# hash of the source tree's path (so a tarball build still gets a stable, well-formed id).
# Rewrites the file only when the id changes, so an unchanged commit rebuilds nothing.
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE git_result ERROR_QUIET)
if(git_result EQUAL 0 AND commit MATCHES "^[0-9a-f]+$")
  string(SUBSTRING ${commit} 0 12 id)
else()
  string(SHA1 digest ${SOURCE_DIR})
  string(SUBSTRING ${digest} 0 12 id)
endif()
set(content "// Generated at build time.\n#include \"vey-common/src/build_stamp.hpp\"\n\nnamespace vey_common::build_stamp {\nstd::string_view id() { return \"${id}\"; }\n}\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUTPUT} "${content}")
endif()
