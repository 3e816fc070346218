// Native project files: the bytes are parsed as the saved model and turned into a work.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "works/project/project_file_manager.h"
#include "zerlin_model.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zerlin::proto::AppModel model;
    if (!model.ParseFromArray(data, static_cast<int>(size))) {
        return 0;
    }
    zerlin::WorksParseError error(-1);
    // No project path: audio clips are not looked up on disk.
    zerlin::fuzz::ExerciseWork(zerlin::ProjectFileManager().ModelToWork(model, &error, QString()));
    return 0;
}
