// Score JSON files, through the whole import.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "works/project/project_file_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    zerlin::WorksParseError error(-1);
    // A new manager serves each input, so its members carry nothing into the next run, and
    // ExerciseWork ignores a null result.
    zerlin::fuzz::ExerciseWork(zerlin::ProjectFileManager().ImportScoreJson(bytes, &error));
    return 0;
}
