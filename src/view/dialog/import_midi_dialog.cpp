#include "view/dialog/import_midi_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "view/dialog/dialog_look.h"

namespace zerlin {

ImportMidiDialog::ImportMidiDialog(int kind, QWidget* parent) : QDialog(parent), kind_(kind) {
    setObjectName(QStringLiteral("zerlin__ImportMidiDialog"));
    setWindowTitle(tr("导入 MIDI"));
    setStyleSheet(QString::fromLatin1(dialog_look::kBodyStyle));
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(tr("选择要导入的 MIDI 轨道"), this);
    title->setStyleSheet(QString::fromLatin1(dialog_look::kBodyTextStyle));
    column->addWidget(title);
    rows_ = new QVBoxLayout;
    column->addLayout(rows_);
    auto* confirm = dialog_look::AddCancelConfirmRow(column, this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(confirm, &QPushButton::clicked, this, [this] {
        // Until the full dialog offers the choices: tempo and lyrics on, the target's kind of track.
        const bool rap = kind_ == 1;
        emit ConfirmImport(true, true, !rap, rap ? 1 : 0);
        accept();
    });
}

void ImportMidiDialog::SetMidiTracks(QList<std::shared_ptr<SimpleMidiTrack>> tracks) {
    tracks_ = std::move(tracks);
    for (int i = 0; i < tracks_.size(); ++i) {
        const std::shared_ptr<SimpleMidiTrack>& row = tracks_.at(i);
        auto* box = new QCheckBox(tr("%1（%2 个音符）").arg(row->name, row->note_count), this);
        box->setObjectName(QStringLiteral("track_%1").arg(i));
        box->setStyleSheet(QString::fromLatin1(dialog_look::kBodyTextStyle));
        box->setChecked(row->checked);
        connect(box, &QCheckBox::toggled, this, [row](bool on) { row->checked = on; });
        rows_->addWidget(box);
    }
}

}  // namespace zerlin
