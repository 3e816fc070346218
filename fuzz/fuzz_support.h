#pragma once
// What the three reader fuzz targets share.
#include <memory>

namespace zerlin {

class Work;

namespace fuzz {

/// Quiets the readers' logs (they would swamp the run); LLVMFuzzerInitialize calls it.
void QuietLogs();

/// Runs the work's conversions and checks over what was loaded, the way the editor does right
/// after opening a file, so that loaded values reach the tick arithmetic.
void ExerciseWork(const std::shared_ptr<Work>& work);

}  // namespace fuzz
}  // namespace zerlin
