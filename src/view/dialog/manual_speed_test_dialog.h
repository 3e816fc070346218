#pragma once
#include <QDialog>

class QCheckBox;

namespace zerlin {

/// The manual tempo dialog, shown modeless. Only its place-of-application choice is here so far;
/// the tempo field and the tapping arrive with the song-settings work. Deletes itself when closed.
/// GUI thread only.
class ManualSpeedTestDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ManualSpeedTestDialog(QWidget* parent);

    /// Applying at the selection start is offered only while the open work's loop range is on.
    void RefreshSelectionOption();

private:
    QCheckBox* at_selection_;
};

}  // namespace zerlin
