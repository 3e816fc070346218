/*
 * Defines the defaulted constructors, destructor and move assignment of the move-only project
 * model.
 */
#include "works/project/nrbf/zl_app_model.h"

namespace QNrbf {

ZLAppModel::ZLAppModel() = default;
ZLAppModel::~ZLAppModel() = default;
ZLAppModel::ZLAppModel(ZLAppModel&&) noexcept = default;
ZLAppModel& ZLAppModel::operator=(ZLAppModel&&) noexcept = default;

}  // namespace QNrbf
