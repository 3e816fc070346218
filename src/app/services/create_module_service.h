#pragma once
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>

#include "center/user_work_center.h"
#include "util/singleton.h"

namespace zerlin {

class AudioPattern;

/// Events of the editing window: dropped works, docks, guides and cloud audio tasks.
/// A process-wide signal hub without state; GUI thread only.
class CreateModuleService final : public QObject {
    Q_OBJECT
public:
    explicit CreateModuleService(QObject* parent = nullptr) : QObject(parent) {}

    static CreateModuleService* GetInstance() { return Singleton<CreateModuleService>::GetInstance(); }

signals:
    /// The editing window opens this work through the works centre.
    void SnOpenProjectByCreateService(zerlin::UserWorkCenter::WorkOpenType type, int id, QString path);
    void SnOpenDropWorks(QString path);
    void SnMaxPianoArea();
    void SnShowOrHideSingerDock(bool show);
    void SnShowOrHideChatDock(bool show);
    void SnShowOrHideMaterialDock(bool show);
    void SnGuideNoteRect(QRect rect);
    void SnAddA2MTask(QString path, std::shared_ptr<AudioPattern> pattern);
    void SnAddWaveSplitTask(QString, QString);
};

}  // namespace zerlin
