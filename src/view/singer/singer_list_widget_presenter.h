#pragma once
#include <QObject>
#include <QString>

#include "app/base_presenter_interface.h"
#include "view/singer/singer_list_contract.h"

namespace zerlin {

/// Hands the singer catalogue to the singer library and stores the favourites.
/// GUI thread only.
class SingerListWidgetPresenter final : public BasePresenterInterface, public SingerListContract::PresenterInterface {
    Q_OBJECT
public:
    SingerListWidgetPresenter(SingerListContract::ViewInterface* view, QObject* parent);

    /// Loads the catalogue into the view.
    void InitData() override;
    void InitSn() override {}

    void UpdateSingerCollect(QString singer_id) override;

private:
    SingerListContract::ViewInterface* view_;
};

}  // namespace zerlin
