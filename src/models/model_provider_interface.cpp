/*
 * Supplies the empty defaults of the provider base, so a provider without per-thread setup need
 * not override SlThreadInit.
 */
#include "models/model_provider_interface.h"

namespace zerlin {

ModelProviderInterface::ModelProviderInterface(QObject* parent) : QObject(parent) {}

ModelProviderInterface::~ModelProviderInterface() = default;

void ModelProviderInterface::SlThreadInit() {}

}  // namespace zerlin
