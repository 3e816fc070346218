#pragma once
#include <cstdint>
#include <exception>

namespace zerlin {

/// The load error of every project reader: a code from 0 to 8. Readers throw it; the
/// operation the caller called catches it and copies it into the caller's error object.
/// The user-facing text comes from ProjectFileManager::GetErrorText. Plain value, any thread.
struct WorksParseError : public std::exception {
    enum Code : int32_t {
        kNoError = 0,
        kFileNotFound = 1,
        kFileOpenFailed = 2,
        kJsonParseFailed = 3,
        kNoNote = 4,
        kProtoParseFailed = 5,  // also content that breaks a loader rule
        kVersionMismatch = 6,
        kInvalidBpm = 7,
        kUnknown = 8,  // a load that has started and not finished
    };

    WorksParseError(int32_t code) : code_(code) {}  // NOLINT: built from a bare code on purpose

    int32_t code() const { return code_; }
    void set_code(int32_t code) { code_ = code; }

private:
    int32_t code_;
};

}  // namespace zerlin
