#pragma once

#include <memory>

#include "zeriradizu_singing_v3.pb.h"

namespace zerlin {

class FragmentFeature;

/// Builders of the four synthesis requests from one fragment. Free functions, callable from any
/// thread; they read the fragment and change only the message they are given (an empty one).
/// Results: 0 built, 1 the base (or rap) reply is missing or unusable, 2 the addition reply is
/// missing. On failure the message is left partly filled and must be discarded.
/// Every per-frame array holds the fragment's frame count + 3 values.

/// Model ids and the score. Always 0.
int CreateBaseMetadataRequest(ZW::Singing::SingingBaseMetadataRequest* request,
                              const std::shared_ptr<FragmentFeature>& fragment);
/// Model id, lyrics and one rap note per syllable that is not "-sil-". Always 0.
int CreateRapBaseMetadataRequest(ZW::Singing::RapMetadataRequest* request,
                                 const std::shared_ptr<FragmentFeature>& fragment);
/// Needs the base (or rap) reply: 0 or 1.
int CreateAdditionMetadataRequest(ZW::Singing::SingingAdditionMetadataRequest* request,
                                  const std::shared_ptr<FragmentFeature>& fragment);
/// Needs the base (or rap) and the addition replies: 0, 1 or 2. Sends no media format.
int CreateSingingRequest(ZW::Singing::SingingRequest* request, const std::shared_ptr<FragmentFeature>& fragment);

// Parts of the requests ------------------------------------------------------------------------

/// Syllables with their notes and phone ids; start frames shift to 0 only for a fragment that opens
/// before the pattern does. Always 0.
int FillScoreTemplateFragment(const std::shared_ptr<FragmentFeature>& fragment, ZW::Singing::Fragment* out);
/// The service's predicted phones re-timed by the user's consonant lengths, into whichever of the
/// two targets is given. 1 when the base reply is missing, has fewer phones than a sung syllable
/// needs, or names a phone that is not a decimal number.
int ConsonantMerge(const std::shared_ptr<FragmentFeature>& fragment, ZW::Singing::ParameterForMetadata* param,
                   ZW::Singing::SingingParameter* singing_param);
/// The service's f0 with the user's pitch laid over it: `f0` of param, `logF0` and `oriF0` of
/// singing_param. 1 when the base reply is missing.
int MergePitch(const std::shared_ptr<FragmentFeature>& fragment, ZW::Singing::ParameterForMetadata* param,
               ZW::Singing::SingingParameter* singing_param);
/// The addition reply's breath into `apValue`. 2 when the addition reply is missing.
int MergeBreath(const std::shared_ptr<FragmentFeature>& fragment, ZW::Singing::SingingParameter* singing_param);
/// The addition reply's energy with the user's energy laid over it, into `energyValue`. 2 when the
/// addition reply is missing.
int MergeEnergyValue(const std::shared_ptr<FragmentFeature>& fragment, ZW::Singing::SingingParameter* singing_param);

}  // namespace zerlin
