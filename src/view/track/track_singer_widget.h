#pragma once
#include <QWidget>

class QMenu;
class QPushButton;

namespace zerlin {

class TrackSingerList;
class TrackState;

/// The track header column at the arrangement's left edge: a bar with the new-track button and
/// the song-lane switch, a separator line and the header list. GUI thread only.
class TrackSingerWidget final : public QWidget {
    Q_OBJECT
public:
    TrackSingerWidget(TrackState* state, QWidget* parent);

    TrackSingerList* list() const { return list_; }
    QPushButton* add_button() const { return add_singer_; }
    QPushButton* control_area_button() const { return control_area_btn; }

    /// The new-track actions, in order; the rap action only while a rap singer is listed.
    static void AddNewTrackActions(QMenu* menu, TrackState* state);

signals:
    void OpenControlArea(bool open);

private slots:
    void on_add_singer__clicked();
    void on_control_area_btn_clicked(bool checked);

private:
    TrackState* state_;
    QPushButton* add_singer_ = nullptr;
    QPushButton* control_area_btn = nullptr;
    TrackSingerList* list_ = nullptr;
};

}  // namespace zerlin
