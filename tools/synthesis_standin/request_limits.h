#pragma once
// What the stand-in agrees to answer. The editor's fragments last at most a few seconds and hold at
// most a hundred syllables; the bounds here are far above that, and below what would let one request
// hold the service for long or take much of the machine's memory. Pure functions; any thread.
#include <string>

#include "zeriradizu_singing_v3.pb.h"

namespace zerlin::synthesis_standin {

inline constexpr int kMaxSeconds = 120;
inline constexpr int kMaxFrames = kMaxSeconds * 200;
inline constexpr int kMaxSyllables = 1000;
inline constexpr int kMaxNotes = 4 * kMaxSyllables;
inline constexpr int kMaxPhones = 4 * kMaxSyllables;

/// Why the request is refused (one sentence for the caller), or an empty text when it is answered.
std::string RefusalOf(const ZW::Singing::SingingRequest& request);
std::string RefusalOf(const ZW::Singing::SingingBaseMetadataRequest& request);
std::string RefusalOf(const ZW::Singing::SingingAdditionMetadataRequest& request);
std::string RefusalOf(const ZW::Singing::RapMetadataRequest& request);

}  // namespace zerlin::synthesis_standin
