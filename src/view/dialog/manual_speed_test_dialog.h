#pragma once
#include <QDialog>
#include <QPointer>

#include "view/dialog/manual_speed_ing_dialog.h"

class QLineEdit;
class QRadioButton;

namespace zerlin {

class Document;

/// The manual tempo dialog: a tempo typed or measured by tapping, applied to the open work at the
/// project start (replacing every tempo point) or at the start of the loop range, as one undo
/// step. Modeless; deletes itself when closed. GUI thread only.
class ManualSpeedTestDialog final : public QDialog {
    Q_OBJECT
public:
    /// Sets the tempo of `document`'s work, which outlives the dialog.
    ManualSpeedTestDialog(Document& document, QWidget* parent);

    /// Applying at the selection start is offered only while the open work's loop switch is on.
    void RefreshSelectionOption();
    /// Applies the tempo, held in 30..400, as one undo step and closes.
    void ApplyTempo();
    /// Opens a fresh tap dialog whose confirmed tempo comes back into the tempo field.
    void OpenTapDialog();

    float tempo() const { return tempo_; }
    /// The last tap dialog opened from here, while it is open.
    ManualSpeedIngDialog* tap_dialog() const { return tap_dialog_; }

signals:
    void CloseSpeedDialog();

public slots:
    void SpeedChanged(float bpm);

private:
    Document& document_;
    bool at_project_start_ = true;
    float tempo_ = 60.0f;
    QLineEdit* speed_edit_;
    QRadioButton* project_start_pos_;
    QRadioButton* select_start_pos_;
    QPointer<ManualSpeedIngDialog> tap_dialog_;
};

}  // namespace zerlin
