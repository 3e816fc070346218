#pragma once
// Random edits of a file's bytes for the fuzz-style tests of the readers.
#include <QByteArray>
#include <QByteArrayView>

#include <random>

namespace zerlin::testing {

/// Applies 1 to `max_edits` random edits: a byte replaced, a bit flipped, a byte inserted, or a
/// run of up to 8 bytes removed. New bytes come from `alphabet` three times in four when one is
/// given (to keep text formats mostly well-formed), else from the whole byte range.
inline void MutateBytes(QByteArray& bytes, std::mt19937& random, int max_edits, QByteArrayView alphabet = {}) {
    const auto new_byte = [&] {
        if (!alphabet.isEmpty() && random() % 4 != 0) {
            return alphabet[static_cast<qsizetype>(random() % static_cast<quint32>(alphabet.size()))];
        }
        return static_cast<char>(random());
    };
    const int edits = 1 + static_cast<int>(random() % static_cast<quint32>(max_edits));
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        const qsizetype at = static_cast<qsizetype>(random() % static_cast<quint32>(bytes.size()));
        switch (random() % 4) {
            case 0:
                bytes[at] = new_byte();
                break;
            case 1:
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
                break;
            case 2:
                bytes.insert(at, new_byte());
                break;
            default:
                bytes.remove(at, 1 + static_cast<qsizetype>(random() % 8));
                break;
        }
    }
}

}  // namespace zerlin::testing
