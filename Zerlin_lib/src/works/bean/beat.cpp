/*
 * Stores a position, numerator and denominator exactly as passed.
 */
#include "works/bean/beat.h"

namespace zerlin {

Beat::Beat(int pos, int numerator, int denominator)
    : pos_(pos), numerator_(numerator), denominator_(denominator) {}

}  // namespace zerlin
