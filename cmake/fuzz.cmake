# ZIX_FUZZ: the harnesses under fuzz/ built for libFuzzer (clang only, scripts/fuzz). Every
# library they use is instrumented; files with coroutines are left out of coverage, since
# clang 14 cannot emit coverage for them ("Cannot represent a difference across sections").
option(ZIX_FUZZ "Build the fuzzing harnesses for libFuzzer (clang)" OFF)
if(ZIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZIX_FUZZ needs clang (CXX=clang++)")
  endif()
  file(GLOB_RECURSE zix_all_sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/tools/*.cpp)
  set(zix_coverage_ignore "")
  foreach(source IN LISTS zix_all_sources)
    file(STRINGS ${source} coroutine_lines REGEX "co_await|co_return|co_yield")
    if(coroutine_lines)
      string(APPEND zix_coverage_ignore "src:${source}\n")
    endif()
  endforeach()
  set(zix_coverage_ignore_file ${CMAKE_BINARY_DIR}/coverage-ignore.txt)
  file(WRITE ${zix_coverage_ignore_file} "${zix_coverage_ignore}")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer
                      -fsanitize-coverage-ignorelist=${zix_coverage_ignore_file})
  add_link_options(-fsanitize=address,undefined)
endif()
