#include "works/bean/tone.h"

#include <utility>

namespace zerlin {

Tone::Tone(int pos, QString tone) : pos_(pos), tone_(std::move(tone)) {}

}  // namespace zerlin
