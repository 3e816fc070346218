/*
 * Passes the singer catalogue to the view and mirrors a singer's favourite flag into the stored
 * "singer_collect" list; the flag is read from the catalogue, so it must be changed there before
 * UpdateSingerCollect is called.
 */
#include "view/singer/singer_list_widget_presenter.h"

#include <QStringList>

#include "models/model_provider.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"

namespace zerlin {

SingerListWidgetPresenter::SingerListWidgetPresenter(SingerListContract::ViewInterface* view, QObject* parent)
    : BasePresenterInterface(parent), view_(view) {}

void SingerListWidgetPresenter::InitData() { view_->ShowSingerList(SingerList::GetInstance()->singers()); }

void SingerListWidgetPresenter::UpdateSingerCollect(QString singer_id) {
    const std::shared_ptr<AISinger> singer = SingerList::GetInstance()->FindSinger(singer_id);
    if (singer == nullptr) {
        return;
    }
    ModelProvider* provider = ModelProvider::GetInstance();
    QStringList collected = provider->GetSettingStringList("singer", "singer_collect");
    if (singer->is_collected() && !collected.contains(singer_id)) {
        collected.append(singer_id);
    } else if (!singer->is_collected() && collected.contains(singer_id)) {
        collected.removeOne(singer_id);
    } else {
        // Flag and stored list already agree, so nothing is written; a repeated call for an
        // unchanged flag ends here.
        return;
    }
    provider->SetSetting("singer", "singer_collect", collected);
}

}  // namespace zerlin
