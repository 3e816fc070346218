#pragma once
#include <QMenu>
#include <QString>

namespace zerlin {

/// The export format choice: "WAV", "MP3", "OGG"; "WAV" when the current text is empty. Deletes itself on close; GUI thread only.
class MenuSetAudioFmt final : public QMenu {
    Q_OBJECT
public:
    MenuSetAudioFmt(QWidget* parent, const QString& current);

signals:
    void SetAudioFmt(QString format);
};

}  // namespace zerlin
