/*
 * Holds the out-of-line destructor of the shared rendering state.
 */
#include "models/rendering/wr_shared_state.h"

namespace zerlin {

WRSharedState::~WRSharedState() { qDeleteAll(plugins); }

}  // namespace zerlin
