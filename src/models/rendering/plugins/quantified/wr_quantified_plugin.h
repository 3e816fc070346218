#pragma once
#include <memory>

#include "models/rendering/wr_plugin_interface.h"

namespace zerlin {

struct QuantifiedScore;
class SingPattern;
class Work;

/// Quantises a dirty singing pattern into a score. Provider thread, without the provider mutex;
/// caller holds the model lock shared.
class WRQuantifiedPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_quantified_plugin";

    std::shared_ptr<QuantifiedScore> Quantify(const std::shared_ptr<Work>& work,
                                              const std::shared_ptr<SingPattern>& pattern) const;
};

}  // namespace zerlin
