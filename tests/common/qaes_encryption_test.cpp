/*
 * Checks the key sizes, the local key and the lookup tables of QAESEncryption. The tables are
 * compared with values computed here by Times and RotateLeft, so a single wrong entry shows up
 * with its index.
 */
#include "common/qaes_encryption.h"

#include <gtest/gtest.h>

#include <cstdint>

using zerlin::QAESEncryption;

namespace {

TEST(QAESEncryptionTest, KeyLevelChoosesKeyLengthRoundsAndExpandedKey) {
    struct Case {
        int level;
        int key_words;
        int key_bytes;
        int rounds;
        int expanded_bytes;
    };
    // The expanded key takes 16 bytes for each round plus one more block: 10 rounds give 16 * 11 =
    // 176, 14 give 240. Levels 7 and -1 lie outside the range and get the sizes of level 0.
    for (const Case& c : {Case{0, 4, 16, 10, 176}, Case{1, 6, 24, 12, 208}, Case{2, 8, 32, 14, 240},
                          Case{7, 4, 16, 10, 176}, Case{-1, 4, 16, 10, 176}}) {
        const QAESEncryption aes(c.level, 0, 0);
        EXPECT_EQ(aes.key_words(), c.key_words) << c.level;
        EXPECT_EQ(aes.key_bytes(), c.key_bytes) << c.level;
        EXPECT_EQ(aes.rounds(), c.rounds) << c.level;
        EXPECT_EQ(aes.expanded_key_bytes(), c.expanded_bytes) << c.level;
        EXPECT_EQ(aes.block_words(), 4);
        EXPECT_EQ(aes.block_bytes(), 16);
    }
    EXPECT_EQ(zerlin::LocalAesHelper().key_bytes(), 16);
    // No key ships with the sources: without a configured one the placeholder stands in.
    EXPECT_EQ(zerlin::LocalAesKey(QString()), QLatin1String(zerlin::kLocalAesKeyPlaceholder));
}

// Multiplies in GF(2^8): each set bit of b adds the current a by xor, and a doubles at each step.
// A bit shifted out at the top is folded back with 0x1b, so Times(0x80, 2) is 0x1b.
uint8_t Times(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    for (; b != 0; b >>= 1) {
        if (b & 1) {
            product ^= a;
        }
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
    }
    return product;
}

// The cast drops the bits pushed above the byte: 0x81 by 1 gives 0x03. The callers pass n from 1
// to 4.
uint8_t RotateLeft(uint8_t v, int n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }

// The tables against their definition: the affine map of the inverse in GF(2^8).
TEST(QAESEncryptionTest, LocalKeyIsTheConfiguredHexOrThePlaceholder) {
    const QString placeholder = QLatin1String(zerlin::kLocalAesKeyPlaceholder);
    const struct {
        const char* configured;
        QString expected;
    } cases[] = {
        {"0123456789abcdef0123456789ABCDEF", QStringLiteral("0123456789ABCDEF0123456789ABCDEF")},
        {"0123456789abcdef0123456789ABCDE", placeholder},     // 31 digits
        {"0123456789abcdef0123456789ABCDEF0", placeholder},   // 33 digits
        {"0123456789abcdef0123456789ABCDEG", placeholder},    // not hex
        {"0123456789abcdef 123456789ABCDEF", placeholder},    // a gap fromHex would skip
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zerlin::LocalAesKey(QLatin1String(c.configured)), c.expected) << c.configured;
    }
}

TEST(QAESEncryptionTest, TablesFollowTheirDefinition) {
    const auto& sbox = QAESEncryption::SBox();
    const auto& inverse = QAESEncryption::InverseSBox();
    EXPECT_EQ(sbox[0], 0x63);
    EXPECT_EQ(sbox[1], 0x7c);
    EXPECT_EQ(sbox[2], 0x77);
    EXPECT_EQ(sbox[3], 0x7b);
    for (int x = 0; x < 256; ++x) {
        uint8_t inv = 0;
        // Finds the inverse by trying each factor. Zero has none, so inv stays 0 and the expected
        // entry is 0x63 alone.
        for (int y = 1; y < 256 && x != 0; ++y) {
            if (Times(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
                inv = static_cast<uint8_t>(y);
            }
        }
        // For x = 1 the inverse is 1, the five xored terms make 0x1f, and 0x1f ^ 0x63 is 0x7c.
        const uint8_t expected = inv ^ RotateLeft(inv, 1) ^ RotateLeft(inv, 2) ^ RotateLeft(inv, 3) ^
                                 RotateLeft(inv, 4) ^ 0x63;
        ASSERT_EQ(sbox[x], expected) << x;
        ASSERT_EQ(inverse[sbox[x]], x) << x;
    }
    const auto& rcon = QAESEncryption::RoundConstants();
    EXPECT_EQ(rcon[0], 0x8d);
    EXPECT_EQ(rcon[1], 0x01);
    // Each entry doubles the one before it; after 0x80 at index 8 the reduction gives 0x1b at
    // index 9.
    for (size_t i = 2; i < rcon.size(); ++i) {
        EXPECT_EQ(rcon[i], Times(rcon[i - 1], 2)) << i;
    }
}

}  // namespace
