#pragma once
#include <QDialog>

class QCheckBox;

namespace zerlin {

/// The notice that an accompaniment's tempo replaces the project's tempo, with a box that switches
/// the notice off. Confirming stores the choice and accepts (1); cancelling rejects (0). Deletes
/// itself when closed. GUI thread only.
class ImportBgmDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ImportBgmDialog(QWidget* parent);

private:
    QCheckBox* never_ask_;
};

}  // namespace zerlin
