# Preprocesses a one-line file with a target's include path: each header of FOUND must be found and
# each of MISSING must not, though it is there under src/.
#   cmake -DCXX=<compiler> -DSRC=<src> -DINCLUDES=<dirs> -DFOUND=<headers> -DMISSING=<headers> -P layer_probe.cmake
# Lists are joined with "|".
cmake_minimum_required(VERSION 3.25)
foreach(var INCLUDES FOUND MISSING)
  string(REPLACE "|" ";" ${var} "${${var}}")
endforeach()
set(flags)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags "-I${dir}")
endforeach()

set(failures 0)
# probe(<header> <want found>)
function(probe header want_found)
  if(NOT EXISTS "${SRC}/${header}")
    message(SEND_ERROR "${header} is not under ${SRC}: its probe would prove nothing")
    return()
  endif()
  # A name of its own: two runs of the same build share this folder.
  string(RANDOM LENGTH 12 tag)
  set(source "probe-${tag}.cpp")
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -E ${flags} ${source} -o /dev/null
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  file(REMOVE ${source})
  if(want_found AND NOT rc EQUAL 0)
    message(SEND_ERROR "${header} should be found and is not:\n${err}")
  # GCC and clang word a missing header differently.
  elseif(NOT want_found AND NOT err MATCHES "${header}: No such file|'${header}' file not found")
    message(SEND_ERROR "${header} should not be found (exit ${rc}):\n${err}")
  else()
    message(STATUS "${header}: found ${want_found}, as it should")
  endif()
endfunction()

foreach(header IN LISTS FOUND)
  probe(${header} TRUE)
endforeach()
foreach(header IN LISTS MISSING)
  probe(${header} FALSE)
endforeach()
