/*
 * Builds one row of the MIDI import list and writes its tick straight into the shared track
 * object. Other holders of that track see the change at once, so nothing has to be collected from
 * the rows.
 */
#include "view/dialog/item_import_midi.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

#include <utility>

#include "view/dialog/dialog_look.h"

namespace zerlin {

namespace {

constexpr char kItemImportMidiStyle[] =
    "QLabel,QCheckBox{color:white;font-size:12px;}"
    "QCheckBox::indicator{width:14px;height:14px;}"
    "QCheckBox::indicator:unchecked{image:url(:/img/tips/check_box_uncheck);}"
    "QCheckBox::indicator:checked{image:url(:/img/tips/check_box_check);}";

using dialog_look::Named;

}  // namespace

// `track` must not be null, since the constructor and `check` both dereference it. It is moved
// into `track_`, so the body may read only the member.
ItemImportMidi::ItemImportMidi(std::shared_ptr<SimpleMidiTrack> track, QWidget* parent)
    : QWidget(parent), track_(std::move(track)) {
    setObjectName(QStringLiteral("ItemImportMidi"));
    setFixedSize(260, 32);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QString::fromLatin1(kItemImportMidiStyle));

    auto* row = Named(new QHBoxLayout(this), "horizontalLayout");
    row->setSpacing(40);
    row->setContentsMargins(11, 0, 0, 0);
    item_cb_ = Named(new QCheckBox(this), "item_cb");
    item_cb_->setFixedWidth(24);
    // Rows are made wanted; showing the row's own flag keeps box and row in step.
    item_cb_->setChecked(track_->selected);
    track_name_text_ = Named(new QLabel(track_->name, this), "track_name_text");
    count_text_ = Named(new QLabel(track_->note_count, this), "count_text");
    count_text_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(item_cb_);
    row->addWidget(track_name_text_, 1);
    row->addWidget(count_text_);

    // Connected after the initial `setChecked`, so filling in the row does not run `check`.
    connect(item_cb_, &QCheckBox::stateChanged, this, &ItemImportMidi::check);
}

void ItemImportMidi::check() { track_->selected = item_cb_->isChecked(); }

}  // namespace zerlin
