#pragma once
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

#include "app/base_presenter_interface.h"
#include "view/material/material_lib_contract.h"

namespace zerlin {

/// Asks the bus for the material list, orders it by tempo and splits it by type. Owned by its
/// view and destroyed with it, so a late answer never reaches a view that is gone.
/// GUI thread only.
class MaterialLibPresenter final : public BasePresenterInterface, public MaterialLibContract::PresenterInterface {
    Q_OBJECT
public:
    MaterialLibPresenter(MaterialLibContract::ViewInterface* view, QObject* parent);

    void InitData() override {}
    /// Connects the material list answers of the bus.
    void InitSn() override;

    void RequestMaterialData(QString type) override;

public slots:
    void LoadMaterialData(const QList<std::shared_ptr<MaterialData>>& list);
    void LoadMaterialDataFail(QString text);

private:
    MaterialLibContract::ViewInterface* view_;
};

}  // namespace zerlin
