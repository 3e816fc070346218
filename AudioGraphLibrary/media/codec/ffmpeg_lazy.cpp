/*
 * Opens the four FFmpeg libraries the first time Resolve needs an address, then finds functions in
 * them by name. The handles live in a function-local static, so concurrent first callers wait for
 * one thread to open them. A missing library or function aborts the process, so Resolve never
 * returns null.
 */
#include "media/codec/ffmpeg_lazy.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace media::ffmpeg {
namespace {

#define ZERLIN_FFMPEG_TEXT(x) #x
// The second macro lets the major version expand before # quotes it: 59 gives "libavutil.so.59",
// not the macro's name.
#define ZERLIN_FFMPEG_SONAME(lib, major) "lib" lib ".so." ZERLIN_FFMPEG_TEXT(major)

[[noreturn]] void Fail(const char* what, const char* name) {
    std::fprintf(stderr, "FFmpeg %s %s: %s\n", what, name, dlerror());
    std::abort();
}

void* Open(const char* soname) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Fail("library", soname);
    }
    return handle;
}

std::atomic<bool> loaded{false};

// In the order of Library; the major versions are those of the headers compiled against.
const std::array<void*, 4>& Handles() {
    static const std::array<void*, 4> handles = {
        Open(ZERLIN_FFMPEG_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR)),
        Open(ZERLIN_FFMPEG_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR)),
        Open(ZERLIN_FFMPEG_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR)),
        Open(ZERLIN_FFMPEG_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)),
    };
    // Reached only once all four handles exist; the release store pairs with the acquire load in
    // Loaded.
    loaded.store(true, std::memory_order_release);
    return handles;
}

}  // namespace

bool Loaded() { return loaded.load(std::memory_order_acquire); }

void* Resolve(Library library, const char* name) {
    void* address = dlsym(Handles()[static_cast<size_t>(library)], name);
    if (address == nullptr) {
        Fail("function", name);
    }
    return address;
}

}  // namespace media::ffmpeg
