#pragma once
// A growing byte buffer for hand-serialised protobuf wire data, for bytes whose length must be
// written before them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace zerlin {

class WireBuffer {
public:
    WireBuffer() = default;
    WireBuffer(const WireBuffer&) = delete;
    WireBuffer& operator=(const WireBuffer&) = delete;

    /// Room for `size` more bytes at the returned pointer; write them, then pass the end of what
    /// was written to Advance. Throws std::bad_alloc when the buffer cannot grow.
    uint8_t* Reserve(size_t size) {
        if (capacity_ - size_ < size) {
            Grow(size);
        }
        return data_.get() + size_;
    }
    void Advance(uint8_t* written_end) { size_ = static_cast<size_t>(written_end - data_.get()); }

    size_t size() const { return size_; }
    std::string_view View(size_t from, size_t to) const {
        return {reinterpret_cast<const char*>(data_.get()) + from, to - from};
    }
    /// Empties it, keeping its memory for the next use.
    void Clear() { size_ = 0; }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    void Grow(size_t more);

    // Not value-initialised: every byte is written before it is read.
    std::unique_ptr<uint8_t, Free> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace zerlin
