#pragma once
#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;

namespace zerlin {

/// One MIDI track offered for import: its name, its note count as decimal text, and whether the
/// user wants it. Shared between the MIDI import dialog's row and the pending import, which
/// reads `selected` once the dialog has answered.
struct SimpleMidiTrack {
    QString name;
    QString note_count;
    bool selected = true;
};

/// One row of the MIDI import list: a tick box, the track's name and its note count. Its box
/// writes the row's `selected`. Deletes itself when closed. GUI thread only.
class ItemImportMidi final : public QWidget {
    Q_OBJECT
public:
    ItemImportMidi(std::shared_ptr<SimpleMidiTrack> track, QWidget* parent);

    const std::shared_ptr<SimpleMidiTrack>& track() const { return track_; }

public slots:
    void check();

private:
    std::shared_ptr<SimpleMidiTrack> track_;
    QCheckBox* item_cb_;
    QLabel* track_name_text_;
    QLabel* count_text_;
};

}  // namespace zerlin
