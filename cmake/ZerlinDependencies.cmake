# Every outside library, found once. All come from Debian packages (tools/setup-deps.sh).
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Sql Xml Multimedia Svg Core5Compat Test Concurrent DBus)
find_package(Threads REQUIRED)
find_package(Protobuf REQUIRED)
find_package(PkgConfig REQUIRED)

# gRPC: Debian ships pkg-config files; the plugin comes from protobuf-compiler-grpc.
pkg_check_modules(GRPCPP REQUIRED IMPORTED_TARGET grpc++)
find_program(GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)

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
find_package(OpenSSL REQUIRED)
# Optional: without it the account keeps its tokens in the owner-only settings file.
pkg_check_modules(LIBSECRET QUIET IMPORTED_TARGET libsecret-1)
find_package(QuaZip-Qt6 REQUIRED)
find_library(QRCODEGEN_LIBRARY qrcodegencpp REQUIRED)
find_path(QRCODEGEN_INCLUDE_DIR qrcodegen.hpp PATH_SUFFIXES qrcodegen qrcodegencpp REQUIRED)
add_library(zerlin_qrcodegen INTERFACE)
target_link_libraries(zerlin_qrcodegen INTERFACE ${QRCODEGEN_LIBRARY})
target_include_directories(zerlin_qrcodegen SYSTEM INTERFACE ${QRCODEGEN_INCLUDE_DIR})

include(ZerlinJuce)
