# Precompiled headers: the model library parses the Qt Core and standard headers it shares once; the
# test programs share one of their own under clang (see ZerlinTesting.cmake).
option(ZERLIN_PCH "Use precompiled headers" ON)
set(ZERLIN_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

# zerlin_pch(<target> <header in cmake/pch>)
function(zerlin_pch target header)
  if(ZERLIN_PCH)
    target_precompile_headers(${target} PRIVATE ${ZERLIN_PCH_DIR}/${header})
  endif()
endfunction()
