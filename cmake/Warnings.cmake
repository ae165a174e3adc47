# Project-wide warning set, applied per target with vexlor_warnings(target).
function(vexlor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
endfunction()
