/*
 * Forwards the parent to the base class; starting the thread does nothing.
 */
#include "models/proto_provider.h"

namespace zerlin {

ProtoProvider::ProtoProvider(QObject* parent) : ModelProviderInterface(parent) {}

ProtoProvider::~ProtoProvider() = default;

void ProtoProvider::SlThreadInit() {}

}  // namespace zerlin
