#pragma once
// Puts a fixed clip in front of exported audio files, each rewritten in its own codec, rate,
// channel count and bit rate. Reports on standard error. Synchronous, one file after another.
#include <string>
#include <vector>

namespace audio {

/// True only when every file succeeded; a failure does not stop the rest. An empty clip path
/// or list prints "Empty paths provided" and returns false.
bool prependAudio(const std::string& clipPath, const std::vector<std::string>& paths);

/// Builds clip + file in a uniquely named temporary file beside the target and renames it over
/// the target only when everything succeeded, so a failure leaves the original untouched.
bool prependToFile(const std::string& clipPath, const std::string& filePath);

}  // namespace audio
