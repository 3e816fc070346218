#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

namespace zerlin {

/// AES block-cipher parameters and tables (AES-128, -192 or -256 by key level); holds no key.
/// Immutable after construction; any thread.
class QAESEncryption final : public QObject {
    Q_OBJECT
public:
    /// Key level 1 is AES-192, 2 AES-256, any other value AES-128.
    QAESEncryption(int level, int mode, int padding);

    int level() const { return level_; }
    int mode() const { return mode_; }
    int padding() const { return padding_; }
    int block_words() const { return nb_; }
    int block_bytes() const { return block_len_; }
    int key_words() const { return nk_; }
    int key_bytes() const { return key_len_; }
    int rounds() const { return nr_; }
    int expanded_key_bytes() const { return exp_key_len_; }

    static const std::array<uint8_t, 256>& SBox();
    static const std::array<uint8_t, 256>& InverseSBox();
    /// 0x8d, then the round constants 0x01 … 0xab.
    static const std::array<uint8_t, 14>& RoundConstants();

private:
    int nb_ = 4;
    int block_len_ = 16;
    int level_;
    int mode_;
    int nk_;
    int key_len_;
    int nr_;
    int exp_key_len_;
    int padding_;
    QByteArray* state_ = nullptr;
};

/// The process-wide helper (AES-128, mode 0, padding 0), made before main runs.
const QAESEncryption& LocalAesHelper();

/// Where the helper's key is configured ("app_setting"/"local_aes_key", 32 hex digits). The
/// deployment value is not part of the sources: the built-in default is a placeholder.
inline constexpr char kLocalAesKeyGroup[] = "app_setting";
inline constexpr char kLocalAesKeyKey[] = "local_aes_key";
inline constexpr char kLocalAesKeyPlaceholder[] = "00000000000000000000000000000000";
/// The key to use for the configured text the caller read from that setting: upper-case, or the
/// placeholder when it is empty or not 32 hex digits.
QString LocalAesKey(const QString& configured);

}  // namespace zerlin
