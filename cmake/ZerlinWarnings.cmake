# Our own code builds with -Wall -Wextra; third-party headers come in as system headers.
function(zerlin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
