/*
 * Runs NormalizeTimeSignature over a table of typed signatures and compares the numerator, the
 * denominator and the flag that says whether the denominator was replaced.
 */
#include "common/app_constants.h"

#include <gtest/gtest.h>

#include <ostream>

using zerlin::NormalizeTimeSignature;

struct SignatureCase {
    int numerator, denominator;
    int expected_numerator, expected_denominator;
    bool replaced;
};

// Lets a failing case print as 40/3 instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SignatureCase& c) {
    return out << c.numerator << "/" << c.denominator;
}

class TimeSignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(TimeSignatureTest, ClampsTheNumeratorAndChecksTheDenominator) {
    const SignatureCase& c = GetParam();
    const auto result = NormalizeTimeSignature(c.numerator, c.denominator);
    EXPECT_EQ(result.numerator, c.expected_numerator);
    EXPECT_EQ(result.denominator, c.expected_denominator);
    EXPECT_EQ(result.denominator_replaced, c.replaced);
}

// 40/3 becomes 32/4: the numerator stops at 32 and the denominator 3 gives way to 4. A numerator
// of 0 rises to 1, and 32 is replaced although it is a power of two.
INSTANTIATE_TEST_SUITE_P(Typed, TimeSignatureTest,
                         ::testing::Values(SignatureCase{40, 3, 32, 4, true}, SignatureCase{7, 16, 7, 16, false},
                                           SignatureCase{0, 1, 1, 1, false}, SignatureCase{4, 32, 4, 4, true},
                                           SignatureCase{3, 0, 3, 4, true}));
