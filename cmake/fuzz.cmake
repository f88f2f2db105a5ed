# ZIX_FUZZ: the harnesses under fuzz/ built for libFuzzer (clang only, scripts/fuzz). Every
# library they use is instrumented; files with coroutines are left out of coverage, since
# clang 14 cannot emit coverage for them ("Cannot represent a difference across sections").
option(ZIX_FUZZ "Build the fuzzing harnesses for libFuzzer (clang)" OFF)
if(ZIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZIX_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Called once every folder is added: takes coverage off the files that hold coroutines.
function(zix_fuzz_exclude_coroutines)
  if(NOT ZIX_FUZZ)
    return()
  endif()
  file(GLOB_RECURSE sources ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/tools/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} coroutine_lines REGEX "co_await|co_return|co_yield")
    if(NOT coroutine_lines)
      continue()
    endif()
    # The folder whose CMakeLists.txt builds the file: the nearest one above it.
    get_filename_component(folder ${source} DIRECTORY)
    while(NOT EXISTS ${folder}/CMakeLists.txt AND NOT folder STREQUAL CMAKE_SOURCE_DIR)
      get_filename_component(folder ${folder} DIRECTORY)
    endwhile()
    set_source_files_properties(${source} DIRECTORY ${folder}
                                PROPERTIES COMPILE_OPTIONS "-fno-sanitize=fuzzer-no-link")
  endforeach()
endfunction()
