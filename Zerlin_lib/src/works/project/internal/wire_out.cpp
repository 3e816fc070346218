/*
 * Gathers bytes in a fixed buffer and hands them to the writer when room runs out. A failed write
 * clears ok_ for good while callers may go on appending, so the outcome shows only in Flush, which
 * must also come last or the buffered tail is never written.
 */
#include "works/project/internal/wire_out.h"

#include <algorithm>
#include <cstring>

#include "works/project/internal/atomic_file.h"

namespace zerlin {

WireOut::WireOut(AtomicFileWriter& writer, size_t capacity)
    : writer_(writer), buffer_(new uint8_t[capacity]), cursor_(buffer_.get()), end_(buffer_.get() + capacity) {}

void WireOut::Drain() {
    const size_t size = static_cast<size_t>(cursor_ - buffer_.get());
    // After a failed write the writer has dropped the file; the rest is thrown away unwritten.
    if (ok_ && size > 0) {
        ok_ = writer_.Write(buffer_.get(), size);
    }
    cursor_ = buffer_.get();
}

void WireOut::Append(std::string_view bytes) {
    const size_t capacity = static_cast<size_t>(end_ - buffer_.get());
    while (!bytes.empty()) {
        if (cursor_ == end_) {
            Drain();
        }
        // Large pieces skip the buffer.
        if (cursor_ == buffer_.get() && bytes.size() >= capacity) {
            // Taken only with an empty buffer, since bytes still waiting there would otherwise
            // reach the file after these.
            ok_ = ok_ && writer_.Write(bytes.data(), bytes.size());
            return;
        }
        const size_t n = std::min(bytes.size(), static_cast<size_t>(end_ - cursor_));
        std::memcpy(cursor_, bytes.data(), n);
        cursor_ += n;
        bytes.remove_prefix(n);
    }
}

void WireOut::AppendVarint(uint64_t value) {
    // Ten bytes of seven bits each cover any 64-bit value.
    uint8_t* p = Reserve(10);
    while (value >= 0x80) {
        *p++ = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    *p++ = static_cast<uint8_t>(value);
    Advance(p);
}

bool WireOut::Flush() {
    Drain();
    return ok_;
}

}  // namespace zerlin
