#pragma once
// Puts a fixed clip in front of exported audio files, each rewritten in its own codec, rate,
// channel count and bit rate. Reports on standard error. Files are handled in parallel.
#include <string>
#include <vector>

namespace audio {

/// True only when every file succeeded; a failure does not stop the rest. An empty clip path
/// or list prints "Empty paths provided" and returns false.
bool prependAudio(const std::string& clipPath, const std::vector<std::string>& paths);

/// Builds clip + file in a uniquely named temporary file beside the target and renames it over
/// the target only when everything succeeded, so a failure leaves the original untouched. An MP3,
/// PCM WAV or AAC M4A file keeps its own encoded data: only the clip is encoded, with the file's
/// settings, and put in front of it (MP3 and M4A get a short silence between the two, the file's
/// encoder delay: 1105 and 1024 samples). Other files, or ones whose format differs from their
/// name's, are re-encoded whole.
bool prependToFile(const std::string& clipPath, const std::string& filePath);

/// Stops every prepend running now at its next step: each fails, removes its temporary file and
/// leaves its file as it was. Prepends started afterwards run normally. Any thread.
void cancelPrepends();

}  // namespace audio
