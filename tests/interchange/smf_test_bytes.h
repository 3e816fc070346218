/*
 * Builds the bytes of a Standard MIDI File as plain vectors, so a test can state the exact file it
 * expects. The event helpers put a variable-length delta before the event, the track helper joins
 * events and closes them with the end-of-track event, and a chunk takes its length from the
 * finished body. No state is kept between calls, so the pieces nest freely.
 */
#pragma once
// Standard MIDI File bytes built in code for the kit, import and export tests.
#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zerlin::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Keeps the low count bytes, highest first: 500000 in 3 bytes gives 07 A1 20. Higher bits are
// dropped silently, and count may be at most 4, since a wider shift is undefined.
inline Bytes BigEndian(uint32_t value, int count) {
    Bytes bytes;
    for (int i = count - 1; i >= 0; --i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

/// A variable-length quantity.
inline Bytes Vlq(uint32_t value) {
    // The last byte is made first, its top bit clear to end the quantity; higher groups go in
    // front with the bit set, so 480 becomes 83 60.
    Bytes bytes{static_cast<uint8_t>(value & 0x7F)};
    while ((value >>= 7) != 0) {
        bytes.insert(bytes.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    }
    return bytes;
}

inline Bytes Chunk(const char* id, const Bytes& body) {
    return Concat({Bytes(id, id + 4), BigEndian(static_cast<uint32_t>(body.size()), 4), body});
}

inline Bytes Header(int format, int tracks, int division) {
    return Chunk("MThd", Concat({BigEndian(format, 2), BigEndian(tracks, 2), BigEndian(division, 2)}));
}

inline Bytes Meta(uint32_t delta, uint8_t type, const std::string& data) {
    return Concat({Vlq(delta), {0xFF, type}, Vlq(static_cast<uint32_t>(data.size())), Bytes(data.begin(), data.end())});
}

inline Bytes Tempo(uint32_t delta, uint32_t micros) { return Concat({Vlq(delta), {0xFF, 0x51, 0x03}, BigEndian(micros, 3)}); }

inline Bytes Message(uint32_t delta, Bytes message) { return Concat({Vlq(delta), message}); }

inline Bytes EndOfTrack(uint32_t delta = 0) { return Concat({Vlq(delta), {0xFF, 0x2F, 0x00}}); }

/// A track chunk of the given events followed by the end-of-track event.
inline Bytes Track(std::initializer_list<Bytes> events) {
    Bytes body;
    for (const Bytes& event : events) {
        body.insert(body.end(), event.begin(), event.end());
    }
    const Bytes end = EndOfTrack();
    body.insert(body.end(), end.begin(), end.end());
    return Chunk("MTrk", body);
}

inline QByteArray ToQt(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

inline Bytes FromQt(const QByteArray& bytes) { return Bytes(bytes.begin(), bytes.end()); }

}  // namespace zerlin::testing
