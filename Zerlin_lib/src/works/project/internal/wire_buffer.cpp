/*
 * Reallocates the buffer to at least twice its capacity, so that many small reservations stay
 * cheap.
 */
#include "works/project/internal/wire_buffer.h"

#include <algorithm>
#include <new>

namespace zerlin {

void WireBuffer::Grow(size_t more) {
    const size_t capacity = std::max({capacity_ * 2, size_ + more, size_t{1} << 16});
    void* grown = std::realloc(data_.get(), capacity);
    if (grown == nullptr) {
        // data_ still owns the old block, so its contents survive the throw.
        throw std::bad_alloc();
    }
    (void)data_.release();
    data_.reset(static_cast<uint8_t*>(grown));
    capacity_ = capacity;
}

}  // namespace zerlin
