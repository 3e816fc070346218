#pragma once
#include <QList>
#include <QString>

#include <memory>

#include "app/base_view_interface.h"

namespace zerlin {

class AISinger;

/// The singer library's view and presenter. GUI thread only.
class SingerListContract {
public:
    class ViewInterface : public BaseViewInterface {
    public:
        /// Builds the chips and one row per singer, in catalogue order.
        virtual void ShowSingerList(QList<std::shared_ptr<AISinger>> singers) = 0;
    };

    class PresenterInterface {
    public:
        virtual ~PresenterInterface() = default;
        /// Keeps the stored favourites in step with the singer's collected flag.
        virtual void UpdateSingerCollect(QString singer_id) = 0;
    };
};

}  // namespace zerlin
