/*
 * Carries the material request to the bus and the answer back to the view. InitSn must run before
 * the first request, or its answer finds no slot. LoadMaterialData sorts the records once and then
 * splits them, so both lists come out in rising tempo.
 */
#include "view/material/material_lib_presenter.h"

#include <algorithm>

#include "models/model_provider.h"
#include "models/network/material_data.h"
#include "view/widget/zl_toast.h"

namespace zerlin {

MaterialLibPresenter::MaterialLibPresenter(MaterialLibContract::ViewInterface* view, QObject* parent)
    : BasePresenterInterface(parent), view_(view) {}

void MaterialLibPresenter::InitSn() {
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnRepMaterialDataSuccessByNet, this, &MaterialLibPresenter::LoadMaterialData);
    connect(bus, &ModelProvider::SnRepMaterialDataFailByNet, this, &MaterialLibPresenter::LoadMaterialDataFail);
}

void MaterialLibPresenter::RequestMaterialData(QString type) { emit ModelProvider::GetInstance()->SnReqMaterialData(type); }

void MaterialLibPresenter::LoadMaterialData(const QList<std::shared_ptr<MaterialData>>& list) {
    QList<std::shared_ptr<MaterialData>> sorted;
    sorted.reserve(list.size());
    for (const auto& material : list) {
        // Null records are dropped here because the sort and the rows built later dereference each
        // one.
        if (material != nullptr) {
            sorted.append(material);
        }
    }
    // std::sort is not stable: records of equal tempo may come out in any order.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->bpm() < b->bpm(); });
    QList<std::shared_ptr<MaterialData>> beats;
    QList<std::shared_ptr<MaterialData>> flows;
    for (const auto& material : sorted) {
        if (material->type() == QLatin1String("beat")) {
            beats.append(material);
        } else if (material->type() == QLatin1String("flow")) {
            flows.append(material);
        }
    }
    // Both calls are made even when a list is empty.
    view_->ShowBeatMaterials(beats);
    view_->ShowFlowMaterials(flows);
}

void MaterialLibPresenter::LoadMaterialDataFail(QString text) { view_->ShowToast(text, ZLToast::kError); }

}  // namespace zerlin
