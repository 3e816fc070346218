#pragma once
#include <QDialog>
#include <QImage>
#include <QStringList>

class QLabel;
class QPushButton;

namespace zerlin {

/// The small bar of a running audio export: preparing (0), exporting with a percentage (1), failed
/// (2), finished and writing the files (3), and at the end the files' names with their folder to
/// open. "取消" interrupts the rendering and the engine export; the close button only hides the bar
/// until the end, then closes it. The export dialog owns it and drives it, and hands it to the
/// window below for the end. GUI thread only.
class ExportAudioProgressDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ExportAudioProgressDialog(QWidget* parent);
    ~ExportAudioProgressDialog() override;

    /// After a cancel only state 0 (the next attempt) shows the bar again. A failure (2) shows its
    /// reason and one button, without blocking the windows below; the other states block them.
    void SetState(int state);
    void SetProgress(int percent);
    /// Why the attempt failed, in the user's words; shown by the next state 2.
    void SetFailureReason(const QString& reason) { failure_reason_ = reason; }

    /// The export wrote `file_names` into `folder`: says so, offers "打开文件夹" and blocks
    /// nothing; it stays until the user closes it or opens the folder.
    void ShowDone(const QStringList& file_names, const QString& folder);
    /// Whether a failure is on show.
    bool ShowsFailure() const { return isVisible() && state_ == 2; }

    /// Whether "取消" was pressed since the last state 0.
    bool cancelled() const { return cancelled_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CancelExport();
    /// Sizes the bar to its content and puts it low in the middle of the screen.
    void PlaceOnScreen();
    /// A shown window keeps the modality it was shown with: hide and show again to change it.
    void ShowWithModality(Qt::WindowModality modality);

    QLabel* tips_icon_label_ = nullptr;
    QLabel* tips_content_label_ = nullptr;
    QLabel* shut_down_label_ = nullptr;
    QPushButton* close_bt_ = nullptr;
    QPushButton* ok_bt_ = nullptr;
    QPushButton* open_folder_bt_ = nullptr;
    QImage stage_image_;
    QString failure_reason_;
    QString done_folder_;
    int state_ = -1;  // the last SetState's, 4 once done
    Qt::WindowModality shown_modality_ = Qt::NonModal;
    int percent_ = 0;
    bool cancelled_ = false;
    bool closing_ = false;
};

}  // namespace zerlin
