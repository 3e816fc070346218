#pragma once

namespace zerlin {

/// Base of every rendering step kept in the provider's plugin map by name. Steps are fetched by
/// name and cast to their class at run time (dynamic_cast); a missing or mistyped entry means the
/// step is left out.
class WRPluginInterface {
public:
    virtual ~WRPluginInterface();
};

}   // namespace zerlin
