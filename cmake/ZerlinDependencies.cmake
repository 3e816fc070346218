# Every outside library, found once. All come from Debian packages (tools/setup-deps.sh).
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Sql Xml Multimedia Svg Core5Compat Test Concurrent DBus)
# AUTOMOC hands moc the compiler's own include folders too, and moc reads every header an include
# reaches: for the client's 192 headers libstdc++ and glibc took half of moc's 200 CPU-seconds,
# though nothing in them changes what moc writes (the same bytes without them). A wrapper leaves
# those folders out.
get_target_property(ZERLIN_MOC Qt6::moc IMPORTED_LOCATION_NONE)
if(ZERLIN_MOC AND CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
  list(JOIN CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES " " ZERLIN_MOC_SKIP_DIRS)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/moc_without_system_headers.sh.in
                 ${CMAKE_BINARY_DIR}/moc_without_system_headers.sh @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set_target_properties(Qt6::moc PROPERTIES IMPORTED_LOCATION_NONE ${CMAKE_BINARY_DIR}/moc_without_system_headers.sh)
endif()
find_package(Threads REQUIRED)
find_package(Protobuf REQUIRED)
find_package(PkgConfig REQUIRED)

# gRPC: Debian ships pkg-config files; the plugin comes from protobuf-compiler-grpc.
pkg_check_modules(GRPCPP REQUIRED IMPORTED_TARGET grpc++)
find_program(GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)
find_package(OpenSSL REQUIRED)

# zerlin_grpc and zerlin_protobuf are what our code links for gRPC++ and protobuf. Where our own
# libraries are static (the editor's build), both come from their static archives with gRPC's
# abseil, re2, c-ares and upb: as shared objects they are about fifty of the libraries the
# loader maps and binds before main, some 15 ms of every start. Shared libraries of ours (the
# test builds) would each carry a copy of protobuf's registry, so there everything stays shared.
# OpenSSL stays shared either way: Qt's TLS back end loads the shared one.
if(ZERLIN_SHARED_LIBS)
  set(_zerlin_static_grpc_default OFF)
else()
  set(_zerlin_static_grpc_default ON)
endif()
option(ZERLIN_STATIC_GRPC "Link gRPC, abseil and protobuf from their static archives" ${_zerlin_static_grpc_default})
if(ZERLIN_STATIC_GRPC AND ZERLIN_SHARED_LIBS)
  message(FATAL_ERROR "ZERLIN_STATIC_GRPC needs ZERLIN_SHARED_LIBS=OFF: each shared library would hold its own protobuf")
endif()
add_library(zerlin_protobuf INTERFACE)
add_library(zerlin_grpc INTERFACE)
if(ZERLIN_STATIC_GRPC)
  find_library(ZERLIN_PROTOBUF_ARCHIVE NAMES libprotobuf.a REQUIRED)
  target_link_libraries(zerlin_protobuf INTERFACE ${ZERLIN_PROTOBUF_ARCHIVE} z Threads::Threads)
  target_include_directories(zerlin_protobuf SYSTEM INTERFACE ${Protobuf_INCLUDE_DIRS})
  set(_zerlin_grpc_archives)
  set(_zerlin_grpc_libraries)
  set(_zerlin_grpc_names ${GRPCPP_LIBRARIES})
  list(REMOVE_DUPLICATES _zerlin_grpc_names)
  foreach(name IN LISTS _zerlin_grpc_names)
    if(name MATCHES "^(ssl|crypto|z|atomic|rt|dl|m)$")
      list(APPEND _zerlin_grpc_libraries -l${name})
    else()
      string(MAKE_C_IDENTIFIER "ZERLIN_ARCHIVE_${name}" archive_var)
      find_library(${archive_var} NAMES lib${name}.a REQUIRED)
      list(APPEND _zerlin_grpc_archives ${${archive_var}})
    endif()
  endforeach()
  # abseil's archives refer to one another in both directions: one group, scanned until resolved.
  string(JOIN "," _zerlin_grpc_group ${_zerlin_grpc_archives})
  # Debian's toolchain links with --as-needed, which drops a shared library named before the
  # archives that need it (OpenSSL, which our own code names first): they are named again after.
  target_link_libraries(zerlin_grpc INTERFACE "$<LINK_GROUP:RESCAN,${_zerlin_grpc_group}>" zerlin_protobuf
                        ${_zerlin_grpc_libraries} Threads::Threads)
  target_compile_options(zerlin_grpc INTERFACE ${GRPCPP_CFLAGS_OTHER})
  target_include_directories(zerlin_grpc SYSTEM INTERFACE ${GRPCPP_INCLUDE_DIRS})
else()
  target_link_libraries(zerlin_protobuf INTERFACE protobuf::libprotobuf)
  target_link_libraries(zerlin_grpc INTERFACE PkgConfig::GRPCPP)
endif()

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
pkg_check_modules(GLOG REQUIRED IMPORTED_TARGET libglog)
find_library(GFLAGS_LIBRARY gflags REQUIRED)
find_path(GFLAGS_INCLUDE_DIR gflags/gflags.h REQUIRED)
add_library(zerlin_gflags INTERFACE)
target_link_libraries(zerlin_gflags INTERFACE ${GFLAGS_LIBRARY})
target_include_directories(zerlin_gflags SYSTEM INTERFACE ${GFLAGS_INCLUDE_DIR})

pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
pkg_check_modules(SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Optional: without it the account keeps its tokens in the owner-only settings file.
pkg_check_modules(LIBSECRET QUIET IMPORTED_TARGET libsecret-1)
find_package(QuaZip-Qt6 REQUIRED)
find_library(QRCODEGEN_LIBRARY qrcodegencpp REQUIRED)
find_path(QRCODEGEN_INCLUDE_DIR qrcodegen.hpp PATH_SUFFIXES qrcodegen qrcodegencpp REQUIRED)
add_library(zerlin_qrcodegen INTERFACE)
target_link_libraries(zerlin_qrcodegen INTERFACE ${QRCODEGEN_LIBRARY})
target_include_directories(zerlin_qrcodegen SYSTEM INTERFACE ${QRCODEGEN_INCLUDE_DIR})

include(ZerlinJuce)
