#pragma once
#include <QList>

#include <memory>

#include "models/rendering/wr_types.h"

namespace zerlin {

struct QuantifiedFragment;
struct QuantifiedScore;

/// Cuts a quantised score into fragments for the service. Provider thread, without the provider
/// mutex.
class WRSplitPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_split_plugin";

    QList<std::shared_ptr<QuantifiedFragment>> BuildQuantifiedFragments(
        const std::shared_ptr<QuantifiedScore>& score) const;
    /// In time order, each carrying the pattern's id, curves and model ids; content ids still 0.
    QList<WRFragmentPtr> Split(const std::shared_ptr<QuantifiedScore>& score,
                               const QList<std::shared_ptr<QuantifiedFragment>>& fragments) const;
};

}  // namespace zerlin
