#pragma once
#include <cstdint>

namespace media {

/// Sample layout asked of a decoder or given to an encoder. The format code follows FFmpeg's
/// AVSampleFormat numbering: 3 is interleaved 32-bit float, 8 planar 32-bit float.
struct AudioFormat {
    int32_t channels = 2;
    int32_t sampleRate = 44100;
    int32_t sampleFormat = 3;
};

}  // namespace media
