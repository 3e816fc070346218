#pragma once
// The one declaration of the response handle for code that only passes it around (the provider
// bus carries it in a queued signal). Opaque so that such code needs no Qt Network headers.
#include <QMetaType>

namespace Ovinet {
class HttpResponse;
}  // namespace Ovinet
Q_DECLARE_OPAQUE_POINTER(Ovinet::HttpResponse*)
Q_DECLARE_METATYPE(Ovinet::HttpResponse*)
