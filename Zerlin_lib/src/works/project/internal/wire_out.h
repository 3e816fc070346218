#pragma once
// A buffered byte sink for hand-serialised protobuf wire data, flushed into an atomic file save.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace zerlin {

class AtomicFileWriter;

class WireOut {
public:
    explicit WireOut(AtomicFileWriter& writer, size_t capacity = size_t{1} << 18);
    WireOut(const WireOut&) = delete;
    WireOut& operator=(const WireOut&) = delete;

    /// Room for `size` bytes (at most the capacity) at the returned pointer; write them, then
    /// pass the end of what was written to Advance.
    uint8_t* Reserve(size_t size) {
        if (static_cast<size_t>(end_ - cursor_) < size) {
            Drain();
        }
        return cursor_;
    }
    void Advance(uint8_t* written_end) { cursor_ = written_end; }

    void Append(std::string_view bytes);
    void AppendVarint(uint64_t value);

    /// Hands what is buffered to the writer; false when any write so far failed.
    bool Flush();

private:
    void Drain();

    AtomicFileWriter& writer_;
    std::unique_ptr<uint8_t[]> buffer_;
    uint8_t* cursor_;
    uint8_t* end_;
    bool ok_ = true;
};

}  // namespace zerlin
