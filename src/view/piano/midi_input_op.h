#pragma once
#include <QList>
#include <QMetaObject>
#include <QObject>

#include <memory>

#include "audio/audio_control.h"

namespace zerlin {

class Note;
class PianoState;
class SingNoteItem;

/// Turns keys from a MIDI keyboard or the on-screen keyboard into notes of the open pattern while
/// the transport records (one undo step per note, overwriting what lies under it), and lets them
/// sound on the piano otherwise. While recording, the existing notes of every singing track sound
/// as the play position crosses them. Child of the piano-roll controller; GUI thread only.
class MidiInputOp : public QObject {
    Q_OBJECT
public:
    /// Notes shorter than this are dropped.
    static constexpr double kShortestNoteSeconds = 0.06;
    /// A pattern made for a recording with none open: eleven 4/4 bars.
    static constexpr int kNewPatternTicks = 21120;

    explicit MidiInputOp(PianoState* controller);

    SingNoteItem* held_item() const { return held_item_; }
    const QList<std::shared_ptr<Note>>& recorded_notes() const { return recorded_notes_; }

public slots:
    void MidiInput(int key, bool on);
    void MidiMove();
    void MidiPress(int key);
    void MidiRelease(int key);
    void CommitNote();
    void RecordPrepare();
    void RecordStart();
    void RecordFinish();
    void PlayBackTime();
    void ClearNoteState();

private:
    void OnRecordStatus(AudioControl::MidiRecordType status);
    int OpenTrackEngineId() const;

    int last_key_ = -1;
    PianoState* controller_;
    SingNoteItem* held_item_ = nullptr;
    bool first_note_ = false;
    int record_start_ = 0;
    QList<std::shared_ptr<Note>> recorded_notes_;
    bool prepared_ = false;
    QMetaObject::Connection pos_connection_;
};

}  // namespace zerlin
