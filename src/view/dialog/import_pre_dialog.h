#pragma once
#include <QDialog>

class QCheckBox;

namespace zerlin {

/// Offers, for a selected track that already holds content, to clear it before importing or to
/// import into a new empty track. Confirm accepts, cancel rejects; no flow opens it yet and its
/// choice is not read. Deletes itself when closed. GUI thread only.
class ImportPreDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ImportPreDialog(QWidget* parent);

public slots:
    void onPost();
    void onCancel();
};

}  // namespace zerlin
