#pragma once
#include "view/piano/piano_contract.h"

namespace zerlin {

/// Connects the piano area to the piano roll's signal hub: opened patterns, geometry updates,
/// view jumps and solo changes reach the view's operations of the same names. Child of its
/// view; GUI thread only.
class PianoPresenter final : public PianoContract::PresenterInterface {
    Q_OBJECT
public:
    PianoPresenter(PianoContract::ViewInterface* view, QObject* parent);

    void InitSn() override;

private:
    PianoContract::ViewInterface* view_;
};

}  // namespace zerlin
