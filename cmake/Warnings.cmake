# Project-wide warning set, applied per target with vexlor_warnings(target).
function(vexlor_warnings target)
  if(MSVC)
    # Sources and their text literals are UTF-8.
    target_compile_options(${target} PRIVATE /W3 /utf-8 /permissive- /Zc:__cplusplus)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
  endif()
endfunction()
