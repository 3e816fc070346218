#pragma once
#include <QString>

namespace zerlin {

/// Built-in synthesis endpoint, used when the setting holds none or an unusable one. The host is a
/// deployment value; the port is the service's.
inline constexpr const char* kDefaultSynthesisEndpoint = "synthesis.pellora.example:5020";

/// "host:port" with a host name, an IPv4 address or a bracketed IPv6 address and a port 1–65535.
/// Calls carry the user's token, so nothing else (schemes, paths, user info, socket targets) is
/// accepted as an endpoint.
bool IsSynthesisEndpoint(const QString& endpoint);

}  // namespace zerlin
