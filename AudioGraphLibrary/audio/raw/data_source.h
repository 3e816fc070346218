#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace audio {

/// Decoded audio held in memory: interleaved samples with their layout.
class DataSource {
public:
    struct Format {
        int channels = 0;
        int sampleRate = 0;
        int sampleFormat = 0;  // 3: interleaved 32-bit float
    };

    virtual ~DataSource() = default;
    /// Interleaved samples, all channels together.
    virtual int64_t size() const = 0;
    virtual Format format() const = 0;
    virtual const float* data() const = 0;
};

/// A whole file decoded to interleaved float at a chosen rate, in the file's own channel count.
class FileDataSource : public DataSource {
public:
    static constexpr int kFloatInterleaved = 3;

    /// Null when the file cannot be opened.
    static std::unique_ptr<FileDataSource> Open(const std::string& path, int sampleRate);

    ~FileDataSource() override;
    FileDataSource(const FileDataSource&) = delete;
    FileDataSource& operator=(const FileDataSource&) = delete;

    int64_t size() const override { return size_; }
    Format format() const override { return {channels_, sampleRate_, kFloatInterleaved}; }
    const float* data() const override { return samples_; }
    int64_t frames() const { return channels_ > 0 ? size_ / channels_ : 0; }

private:
    FileDataSource(float* samples, int64_t size, int channels, int sampleRate);

    float* samples_ = nullptr;  // malloc'd by the decoder
    int64_t size_ = 0;
    int channels_ = 0;
    int sampleRate_ = 0;
};

}  // namespace audio
