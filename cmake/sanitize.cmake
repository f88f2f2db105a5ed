# ZIX_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer over the whole tree, with any
# undefined behaviour fatal (scripts/test --sanitize).
option(ZIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ZIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# Programs that run the web engine: its own objects outlive main by design, so the leak check
# at exit would only list the engine's allocations.
function(zix_without_leak_check target)
  if(ZIX_SANITIZE)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/no_leak_check.cpp)
  endif()
endfunction()
