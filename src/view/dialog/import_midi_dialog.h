#pragma once
#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class QVBoxLayout;

namespace zerlin {

/// One MIDI track offered for import: its name, its note count as text, and whether the user
/// ticked it. Shared between the dialog and the pending import, which reads the ticks.
struct SimpleMidiTrack {
    QString name;
    QString note_count;
    bool checked = true;
};

/// Lets the user pick which MIDI tracks to import. `kind`: 0 singing target track, 1 rap target
/// track, 2 no target (new tracks). Deletes itself when closed. GUI thread only.
class ImportMidiDialog final : public QDialog {
    Q_OBJECT
public:
    ImportMidiDialog(int kind, QWidget* parent);

    /// One ticked box per row; toggling a box writes the tick into its row.
    void SetMidiTracks(QList<std::shared_ptr<SimpleMidiTrack>> tracks);

signals:
    void ConfirmImport(bool importTempo, bool importLyrics, bool singingTrack, int rapType);

private:
    int kind_;
    QVBoxLayout* rows_;
    QList<std::shared_ptr<SimpleMidiTrack>> tracks_;
};

}  // namespace zerlin
