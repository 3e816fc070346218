#pragma once
#include <cstdint>
#include <exception>

#include "works/bean/work_limits.h"

namespace zerlin {

/// The load error of every project reader: a code from 0 to 8. Readers throw it; the
/// operation the caller called catches it and copies it into the caller's error object.
/// The user-facing text comes from ProjectFileManager::GetErrorText, and what exactly was
/// wrong from ProjectFileManager::GetErrorReason. Plain value, any thread.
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

    /// What was wrong with a refused file, beyond where the code says it was found.
    enum class Detail : int32_t {
        kNone,
        kNotRegularFile,  // a device, a FIFO or a folder
        kTooLarge,
        kNotWorkFile,   // does not start like any work file
        kDamaged,       // a work file whose content is broken or holds what no writer writes
        kBeyondLimits,  // more than a work may hold; limit() says what
    };

    WorksParseError(int32_t code) : code_(code) {}  // NOLINT: built from a bare code on purpose
    WorksParseError(int32_t code, Detail detail, WorkLimit limit = WorkLimit::kNone)
        : code_(code), detail_(detail), limit_(limit) {}

    int32_t code() const { return code_; }
    void set_code(int32_t code) { code_ = code; }
    Detail detail() const { return detail_; }
    WorkLimit limit() const { return limit_; }

private:
    int32_t code_;
    Detail detail_ = Detail::kNone;
    WorkLimit limit_ = WorkLimit::kNone;
};

}  // namespace zerlin
