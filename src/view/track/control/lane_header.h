#pragma once
#include <QWidget>

class QLabel;
class QPushButton;

namespace zerlin {

class ControlArea;
class TrackState;

/// A song-lane header: a dark strip with the lane's name and its add button. Its height is 32
/// while the lane is shown and 0 while it is hidden. Owned by the control-area column; GUI thread only.
class LaneHeader : public QWidget {
    Q_OBJECT
public:
    QLabel* label() const { return label_; }
    QPushButton* add_button() const { return add_btn_; }

protected:
    struct Form {
        const char* object_name;
        const char* label_text;
        const char* label_style;
        QSize spacer;
        bool held_height;  // form height held at 32, strip at 30 (all but the marker header)
        bool centred;      // strip centred vertically in the form
        const char* setting;
    };
    LaneHeader(TrackState* state, ControlArea* parent, const Form& form);

    TrackState* state_;

private:
    QLabel* label_;
    QPushButton* add_btn_;
};

class MarkArea final : public LaneHeader {
    Q_OBJECT
public:
    MarkArea(TrackState* state, ControlArea* parent);
};

class TempoArea final : public LaneHeader {
    Q_OBJECT
public:
    TempoArea(TrackState* state, ControlArea* parent);
};

class BeatArea final : public LaneHeader {
    Q_OBJECT
public:
    BeatArea(TrackState* state, ControlArea* parent);
};

class ToneArea final : public LaneHeader {
    Q_OBJECT
public:
    ToneArea(TrackState* state, ControlArea* parent);
};

}  // namespace zerlin
