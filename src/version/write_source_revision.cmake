# Writes OUTPUT, a header defining ZIX_SOURCE_REVISION: the short commit of the checkout at
# SOURCE_DIR followed by "+" when tracked files were changed, or "" outside a checkout.
#   cmake -DGIT=git -DSOURCE_DIR=src -DOUTPUT=source_revision.h -P write_source_revision.cmake
set(revision "")
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit RESULT_VARIABLE found
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(found EQUAL 0 AND commit MATCHES "^[0-9a-f]+$")
    set(revision "${commit}")
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" diff-index --quiet HEAD --
                    RESULT_VARIABLE clean OUTPUT_QUIET ERROR_QUIET)
    if(NOT clean EQUAL 0)
      string(APPEND revision "+")
    endif()
  endif()
endif()

set(content "#pragma once\n#define ZIX_SOURCE_REVISION \"${revision}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT "${previous}" STREQUAL "${content}")
  file(WRITE "${OUTPUT}" "${content}")
endif()
