#pragma once
#include <memory>

namespace zerlin {

class SingPattern;
class SingTrack;

/// A singing pattern and the track that holds it: what a note edit is made in.
struct SingPatternRef {
    std::shared_ptr<SingTrack> track;
    std::shared_ptr<SingPattern> pattern;
};

}  // namespace zerlin
