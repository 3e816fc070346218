#pragma once
#include <QList>
#include <QString>

#include <memory>

#include "app/base_view_interface.h"

namespace zerlin {

class MaterialData;

/// The material library's view and presenter. GUI thread only.
class MaterialLibContract {
public:
    class ViewInterface : public BaseViewInterface {
    public:
        ~ViewInterface() override = default;
        /// Appends one accompaniment row per record, in order, then the attribution note.
        virtual void ShowBeatMaterials(QList<std::shared_ptr<MaterialData>> list) = 0;
        /// Appends one rhythm-pattern row per record, in order.
        virtual void ShowFlowMaterials(QList<std::shared_ptr<MaterialData>> list) = 0;
    };

    class PresenterInterface {
    public:
        virtual ~PresenterInterface() = default;
        /// Asks the service for the materials of `type` (empty: all).
        virtual void RequestMaterialData(QString type) = 0;
    };
};

}  // namespace zerlin
