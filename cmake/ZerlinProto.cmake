# zerlin_add_proto(<target> PROTOS a.proto ... [GRPC])
# Generates C++ (and with GRPC the service stubs) into the build folder and wraps it in a
# small static library. Include the result as "<name>.pb.h" / "<name>.grpc.pb.h".
function(zerlin_add_proto target)
  cmake_parse_arguments(ARG "GRPC" "" "PROTOS" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_gen)
  file(MAKE_DIRECTORY ${out_dir})
  set(srcs)
  foreach(proto IN LISTS ARG_PROTOS)
    get_filename_component(abs ${proto} ABSOLUTE)
    get_filename_component(dir ${abs} DIRECTORY)
    get_filename_component(name ${abs} NAME_WE)
    set(outs ${out_dir}/${name}.pb.cc ${out_dir}/${name}.pb.h)
    set(cmd ${Protobuf_PROTOC_EXECUTABLE} --proto_path=${dir} --cpp_out=${out_dir})
    if(ARG_GRPC)
      list(APPEND outs ${out_dir}/${name}.grpc.pb.cc ${out_dir}/${name}.grpc.pb.h)
      list(APPEND cmd --grpc_out=${out_dir} --plugin=protoc-gen-grpc=${GRPC_CPP_PLUGIN})
    endif()
    add_custom_command(
      OUTPUT ${outs}
      COMMAND ${cmd} ${abs}
      DEPENDS ${abs} ${Protobuf_PROTOC_EXECUTABLE}
      COMMENT "protoc ${name}.proto"
      VERBATIM)
    list(APPEND srcs ${outs})
  endforeach()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} SYSTEM PUBLIC ${out_dir})
  if(TARGET zerlin_protobuf)
    target_link_libraries(${target} PUBLIC zerlin_protobuf)
  else()
    target_link_libraries(${target} PUBLIC protobuf::libprotobuf)
  endif()
  if(ARG_GRPC)
    target_link_libraries(${target} PUBLIC zerlin_grpc)
  endif()
endfunction()

# zerlin_link_whole(<library> <schema target>): links a schema library whole, so its messages are
# registered by name at start-up even where nothing calls into them. A shared library keeps the
# whole archive to itself and hands on only its headers and libraries: passed on as well, the
# archive would be put whole into every program a second time.
function(zerlin_link_whole consumer schema)
  get_target_property(_type ${consumer} TYPE)
  if(_type STREQUAL "SHARED_LIBRARY")
    add_library(${schema}_usage INTERFACE)
    target_include_directories(${schema}_usage SYSTEM INTERFACE $<TARGET_PROPERTY:${schema},INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(${schema}_usage INTERFACE $<TARGET_PROPERTY:${schema},INTERFACE_LINK_LIBRARIES>)
    target_link_libraries(${consumer} PUBLIC ${schema}_usage PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${schema}>")
  else()
    target_link_libraries(${consumer} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${schema}>")
  endif()
endfunction()
