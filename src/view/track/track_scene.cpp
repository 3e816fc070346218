/*
 * Lays the current work out as rows of tracks and routes mouse and drag input on them. Rows start
 * below the song-lane band and share one whole-pixel height, which painting, hit testing and drops
 * use to relate y to a track index. A selection change runs through UpdateSelectTracks into the
 * state, which signals back for a repaint, and then on to the piano roll. A drag is classified on
 * entry, its tick and row follow the pointer, and the drop hands the files to the state's
 * importers or the project opener. Mouse handlers let the base scene serve the items first.
 */
#include "view/track/track_scene.h"

#include <QAction>
#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <algorithm>

#include "app/services/create_module_service.h"
#include "app/services/piano_module_service.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "document/document.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/track_scale_y_axis.h"
#include "view/theme/palette.h"
#include "view/track/control/control_area_height.h"
#include "view/track/control/control_area_op.h"
#include "view/track/item/base_pattern_item.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "view/widget/locked_edit.h"
#include "view/widget/zl_menu.h"
#include "view/widget/zl_toast.h"
#include "works/bean/audio_track.h"
#include "works/bean/pattern.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Three 4/4 bars of 480-tick quarters: the room left after the last pattern.
constexpr int kGrowthTicks = 5760;


// Strips the wildcard from each entry, so "*.mp3 *.wav" becomes "mp3", "wav". The loop takes
// entries by value because QString::remove edits in place.
QStringList AudioDialogSuffixes() {
    QStringList suffixes;
    for (QString entry : QStringLiteral("*.mp3 *.wav *.flac *.ape *.m4a *.ogg *.mp4 *.mp2").split(QLatin1Char(' '))) {
        suffixes << entry.remove(QStringLiteral("*."));
    }
    return suffixes;
}

// "Take.MP3" gives "mp3"; a name without a dot gives an empty suffix, which is in none of the
// three lists.
QString SuffixOf(const QUrl& url) { return QFileInfo(url.fileName()).suffix().toLower(); }

}  // namespace

const QStringList& TrackScene::AudioSuffixes() {
    static const QStringList suffixes = AudioDialogSuffixes();
    return suffixes;
}

const QStringList& TrackScene::MidiSuffixes() {
    static const QStringList suffixes{QStringLiteral("mid"), QStringLiteral("midi")};
    return suffixes;
}

const QStringList& TrackScene::ProjectSuffixes() {
    static const QStringList suffixes{QStringLiteral("zrlp"), QStringLiteral("zrlp3"), QStringLiteral("txt"),
                                      QStringLiteral("json")};
    return suffixes;
}

TrackScene::TrackScene(TrackState* state, QObject* parent)
    : ZLGraphicsScene(state->GetTimeScale(), parent), state_(state) {
    state_->SetScene(this);
    control_area_ = new ControlAreaOp(state_, this);
    connect(this, &QGraphicsScene::selectionChanged, this, &TrackScene::UpdateSelectTracks);
    connect(state_, &TrackState::SnSelectedTrackIndexChanged, this, [this] {
        // The selected-row highlight is painted in drawBackground, which a view may keep as a
        // cached pixmap; update() alone would repaint from that cache and show the old highlight.
        if (QGraphicsView* view = state_->GetView()) {
            view->resetCachedContent();
        }
        update();
        emit ZLClipBoard::GetInstance()->RefreshOperateCanUse();
    });
    connect(AudioBridge::GetInstance(), &AudioBridge::SnModifyPatternToExpand, this,
            &TrackScene::ExpandWorksDurationWhenNeed);
}

TrackScene::~TrackScene() {
    // Deleting the items changes the selection; the state must not hear of it any more.
    disconnect(this, &QGraphicsScene::selectionChanged, this, &TrackScene::UpdateSelectTracks);
}

// Truncated to whole pixels, so a scale of 70.6 gives rows of 70. Row geometry must go through
// this value: mixing in the raw scale would drift by 6 pixels at row 10.
int TrackScene::RowHeight() const {
    const TrackScaleYAxis* scale = state_->GetTrackHeightScale();
    return static_cast<int>(scale != nullptr ? scale->pixels_per_unit() : TrackScaleYAxis::kUnit);
}

double TrackScene::ControlAreaTop() const {
    const TrackScaleYAxis* scale = state_->GetTrackHeightScale();
    return scale != nullptr ? scale->control_area_height() : 0.0;
}

int TrackScene::TrackCount() const {
    const auto work = state_->document().work();
    return work ? work->GetTrackCount() : 0;
}

// One row more than there are tracks, leaving an empty row to click or drop on: with a 60-pixel
// band, 3 tracks and 80-pixel rows the height is 60 + 4 * 80 = 380.
double TrackScene::GetSceneHeight() const { return ControlAreaTop() + (TrackCount() + 1) * RowHeight(); }

// With the band ending at 60 and 80-pixel rows, y 230 gives 170 / 80, row 2. The result is not
// limited to existing tracks, so callers check or clamp it before fetching one.
int TrackScene::RowAt(double scene_y) const { return static_cast<int>((scene_y - ControlAreaTop()) / RowHeight()); }

bool TrackScene::InLaneBand(double scene_y) const { return scene_y < GetControlAreaHeight(false); }

// A work of 10000 ticks asked for 12000 becomes 17760 long; a request for 9000, or for exactly
// 10000, changes nothing. The spare room lets small further extensions return early.
void TrackScene::ExpandWorksDurationWhenNeed(int tick) {
    const auto work = state_->document().work();
    if (!work || work->duration() >= tick) {
        return;
    }
    LockedEdit(state_->document(), [&] { work->set_duration(tick + kGrowthTicks); });
    SyncSceneRect();
    if (TrackWidget* view = state_->GetView()) {
        TrackWidget::SendResizeEvent(view);
    }
    emit PianoModuleService::GetInstance()->ExpandWorksDurationWhenNeed();
}

// Derives the track selection from the pattern selection: the old set is dropped, then each
// selected item adds its pattern's track, so two selected patterns on track 2 add index 2 once.
// Selected items are also raised to z 1 above the rest at 0, which keeps them in front where
// patterns overlap.
void TrackScene::UpdateSelectTracks() {
    state_->ClearSelectedTracks();
    const auto work = state_->document().work();
    for (BasePatternItem* item : state_->AllPatternItems()) {
        if (!item->isSelected()) {
            item->setZValue(0);
            continue;
        }
        item->setZValue(1);
        const int index = work ? work->GetTrackIndex(work->FindTrack(item->GetPattern()->owner())) : -1;
        if (index >= 0 && !state_->IsTrackSelected(index)) {
            state_->AddSelectedTrack(index);
        }
    }
    // Sent after the loop so listeners read the finished set, and sent for an empty set too, which
    // removes an old highlight.
    emit state_->SnSelectedTrackIndexChanged();
    SelectPatternToPiano();
}

// The first selected item alone decides what the roll shows. It is sent with its track only if
// both are of the singing kind; an audio pattern sends a null pair instead. While selection sync
// is off in the state, the roll is left alone.
void TrackScene::SelectPatternToPiano() {
    if (!state_->IsSelectionSyncEnabled()) {
        return;
    }
    const QList<BasePatternItem*> selected = state_->SelectedPatternItems();
    if (selected.isEmpty()) {
        // A click on empty space deselects; the roll keeps editing what it shows (it lets go of a
        // pattern only when that leaves the work).
        return;
    }
    auto track = std::dynamic_pointer_cast<SingTrack>(selected.first()->GetTrack());
    auto pattern = std::dynamic_pointer_cast<SingPattern>(selected.first()->GetPattern());
    if (track && pattern) {
        emit PianoModuleService::GetInstance()->SwitchPattern(track, pattern);
        return;
    }
    emit PianoModuleService::GetInstance()->SwitchPattern(nullptr, nullptr);
}

// Stores the snapped tick and the raw row. The row can lie past the last track, so dropEvent,
// DropHint and drawForeground each clamp it.
void TrackScene::UpdateDropPosition(const QPointF& scene_pos) {
    const ScaledXAxis* scale = scale_x();
    drop_tick_ = scale->SnapTick(scale->SceneXToTick(scene_pos.x()), false);
    drop_row_ = RowAt(scene_pos.y());
}

// Fills the fields that the later drag events, the painting and the drop read. One unsupported
// file refuses the whole drag: a.mp3 together with b.pdf leaves kDropNone, which makes
// dragMoveEvent refuse too.
void TrackScene::dragEnterEvent(QGraphicsSceneDragDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (!mime->hasUrls()) {
        return;
    }
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    // Every file must be of a kind the arrangement takes; the first one decides which importer.
    for (const QUrl& url : urls) {
        const QString suffix = SuffixOf(url);
        if (!AudioSuffixes().contains(suffix) && !MidiSuffixes().contains(suffix) &&
            !ProjectSuffixes().contains(suffix)) {
            drop_kind_ = kDropNone;
            event->ignore();
            return;
        }
    }
    // toLocalFile returns an empty path for a URL that is not a local file; such entries stay in
    // the list and dropEvent turns them down.
    drop_file_ = urls.first().toLocalFile();
    drop_files_.clear();
    for (const QUrl& url : urls) {
        drop_files_ << url.toLocalFile();
    }
    // Type, tempo and title travel as dynamic properties of the mime object. Without them both
    // flags are false, the title is empty and the tempo becomes 0, replacing the initial 120.
    const QString type = mime->property("type").toString();
    drop_is_beat_ = type == QStringLiteral("beat");
    drop_is_flow_ = type == QStringLiteral("flow");
    drop_bpm_ = mime->property("bpm").toFloat();
    drop_title_ = mime->property("title").toString();

    const QString first = SuffixOf(urls.first());
    drop_kind_ = AudioSuffixes().contains(first)     ? kDropAudio
                 : MidiSuffixes().contains(first)    ? kDropMidi
                 : ProjectSuffixes().contains(first) ? kDropProject
                                                     : kDropNone;
    if (drop_kind_ != kDropNone) {
        UpdateDropPosition(event->scenePos());
        event->acceptProposedAction();
        event->accept();
        update();
    }
}

void TrackScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event) {
    if (drop_kind_ == kDropNone) {
        event->ignore();
        return;
    }
    UpdateDropPosition(event->scenePos());
    update();
    event->acceptProposedAction();
    event->accept();
}

void TrackScene::dragLeaveEvent(QGraphicsSceneDragDropEvent* /*event*/) {
    drop_kind_ = kDropNone;
    update();
}

void TrackScene::dropEvent(QGraphicsSceneDragDropEvent* event) {
    const auto work = state_->document().work();
    const int count = TrackCount();
    // With 3 tracks, rows 0 to 2 name a track, and 3 or more becomes 3, the empty row with a null
    // target.
    drop_row_ = std::clamp(drop_row_, 0, count);
    const auto target = work && drop_row_ < count ? work->GetTrack(drop_row_) : nullptr;
    const auto sing = std::dynamic_pointer_cast<SingTrack>(target);
    const auto audio = std::dynamic_pointer_cast<AudioTrack>(target);
    if (drop_is_beat_) {
        drop_tick_ = 0;  // accompaniment loops start with the song
    }
    // Each file goes to the importer of its own kind, and only a file on this computer does: a
    // web address or an empty path would reach a reader that takes it for a local file.
    bool refused = false;
    if (drop_kind_ == kDropAudio || drop_kind_ == kDropMidi) {
        // A singing track takes MIDI (a rhythm only when it raps), an audio track audio.
        const bool midi_allowed = !target || (sing && (sing->is_rap_track() || !drop_is_flow_));
        // Without a target both kinds are allowed and the importer gets a null track. Over a track
        // of the other kind the flag is false, and such files are skipped without the toast.
        const bool audio_allowed = !target || audio;
        for (const QString& path : std::as_const(drop_files_)) {
            if (path.isEmpty()) {
                refused = true;
                continue;
            }
            // Tested per file, so a.mid and b.wav dropped together on the empty row reach both
            // importers. Project files in such a mix match neither branch and are passed over.
            const QString suffix = QFileInfo(path).suffix().toLower();
            if (MidiSuffixes().contains(suffix)) {
                if (midi_allowed) {
                    state_->HandleMidiImport(path, sing, drop_tick_, drop_is_flow_, drop_title_);
                }
            } else if (AudioSuffixes().contains(suffix)) {
                if (audio_allowed) {
                    state_->HandleAudioImport(path, audio, drop_tick_, drop_is_beat_, drop_bpm_);
                }
            }
        }
    }
    // Opens the first file only; the target row and tick play no part.
    if (drop_kind_ == kDropProject) {
        if (drop_file_.isEmpty()) {
            refused = true;
        } else {
            emit CreateModuleService::GetInstance()->SnOpenDropWorks(drop_file_);
        }
    }
    if (refused) {
        ZLToast::GetInstance()->ShowToast(1, tr("只能导入本地文件"));
    }
    drop_kind_ = kDropNone;
    event->acceptProposedAction();
    update();
}

// States in words the rules dropEvent applies to a target, so the two must change together. The
// text follows the kind of the first file; a later file of another kind is not reflected.
QString TrackScene::DropHint() const {
    if (drop_kind_ != kDropAudio && drop_kind_ != kDropMidi) {
        return {};
    }
    const auto work = state_->document().work();
    const int count = TrackCount();
    const int row = std::clamp(drop_row_, 0, count);
    const auto target = work && row < count ? work->GetTrack(row) : nullptr;
    const auto sing = std::dynamic_pointer_cast<SingTrack>(target);
    const bool midi = drop_kind_ == kDropMidi;
    QString text;
    if (!target || sing) {
        if (midi) {
            text = drop_is_flow_ ? tr("导入节奏型") : tr("导入midi");
        } else {
            text = sing ? tr("该轨道不支持音频导入") : tr("导入音频");
        }
    } else if (midi) {
        text = drop_is_flow_ ? tr("该轨道不支持节奏型导入") : tr("该轨道不支持midi导入");
    } else {
        text = tr("导入音频");
    }
    // Overrides the choice above: a rhythm over a singing track that does not rap first gets the
    // import text and ends with the refusal, matching midi_allowed in dropEvent.
    if (sing && !sing->is_rap_track() && drop_is_flow_) {
        text = tr("该轨道不支持节奏型导入");
    }
    return text;
}

void TrackScene::drawForeground(QPainter* painter, const QRectF& rect) {
    QGraphicsScene::drawForeground(painter, rect);
    control_area_->Paint(painter, rect);
    if (drop_kind_ != kDropAudio && drop_kind_ != kDropMidi) {
        return;
    }
    const int row = std::clamp(drop_row_, 0, TrackCount());
    if (drop_is_beat_) {
        // Drag moves keep writing the pointer's tick, so a beat is put back to 0 here as well; the
        // marker then stands where dropEvent will place the file.
        drop_tick_ = 0;
    }
    const double x = scale_x()->TickToSceneX(drop_tick_);
    const double top = ControlAreaTop() + row * RowHeight();
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    // The marker is a bar as tall as the target row. With x 100 and top 220 it spans 100 to 102,
    // and the hint's baseline starts at (110, 235).
    painter->drawRect(QRectF(x, top, 2, RowHeight()));
    QFont font = painter->font();
    font.setPointSize(12);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->drawText(QPoint(static_cast<int>(x) + 10, static_cast<int>(top) + 15), DropHint());
    painter->restore();
}

// The tint goes down before the base class draws, so whatever that adds lies above it.
void TrackScene::drawBackground(QPainter* painter, const QRectF& rect) {
    const QRectF area = sceneRect();
    const int height = RowHeight();
    const int count = TrackCount();
    for (int i = 0; i < count; ++i) {
        if (!state_->IsTrackSelected(i)) {
            continue;
        }
        painter->save();
        painter->setOpacity(0.05);
        painter->fillRect(QRectF(area.left(), i * height + ControlAreaTop(), area.width(), height),
                          theme::Colour(THEME_TEXT_LIGHT));
        painter->restore();
    }
    ZLGraphicsScene::drawBackground(painter, rect);
}

// The base class runs first because it delivers the press to the items and updates the selection;
// testing selectedItems earlier would see the previous state. With no item selected, the row under
// the pointer becomes the selected track, and the empty row below the tracks leaves none selected.
void TrackScene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsScene::mousePressEvent(event);
    if (InLaneBand(event->scenePos().y())) {
        control_area_->MousePress(event);  // the song lanes take their own presses
        return;
    }
    if (!selectedItems().isEmpty()) {
        return;
    }
    state_->ClearSelectedTracks();
    const int row = RowAt(event->scenePos().y());
    if (row >= 0 && row < TrackCount()) {
        state_->AddSelectedTrack(row);
    }
    emit state_->SnSelectedTrackIndexChanged();
}

// Passed on without a band test, so a drag begun in the lanes still reaches their handler once the
// pointer leaves the band.
void TrackScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsScene::mouseMoveEvent(event);
    control_area_->MouseMove(event);
}

void TrackScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsScene::mouseReleaseEvent(event);
    // The accepted flag serves to learn who used the release: the base's answer is saved and the
    // flag cleared, so a flag set after the lane handler has run comes from the lanes. Both
    // answers are merged again for the caller.
    const bool taken_before = event->isAccepted();
    event->ignore();
    control_area_->MouseRelease(event);
    const bool taken_by_lanes = event->isAccepted();
    event->setAccepted(taken_before || taken_by_lanes);
    const QPointF pos = event->scenePos();
    if (InLaneBand(pos.y())) {
        return;
    }
    // The menu needs a right click that the lanes did not use, no selected pattern, playback
    // stopped and no item under the pointer.
    if (taken_by_lanes || event->button() != Qt::RightButton || !selectedItems().isEmpty() || AudioControl::GetInstance()->IsPlaying() ||
        !items(pos, Qt::IntersectsItemShape, Qt::DescendingOrder).isEmpty()) {
        return;
    }
    ShowEmptyTrackMenu(event);
}

void TrackScene::ShowEmptyTrackMenu(const QGraphicsSceneMouseEvent* event) {
    const auto work = state_->document().work();
    const int row = RowAt(event->scenePos().y());
    const auto track = work && row >= 0 && row < work->GetTrackCount() ? work->GetTrack(row) : nullptr;
    const auto sing = std::dynamic_pointer_cast<SingTrack>(track);
    const auto audio = std::dynamic_pointer_cast<AudioTrack>(track);
    const int tick = scale_x()->SceneXToTick(event->scenePos().x());  // raw: the menu does not snap

    auto* menu = new ZLMenu(nullptr, 0);
    if (sing) {
        // popup() returns at once and the action fires later, so the lambda carries its own copies
        // of the pointer and the tick; the shared pointer keeps the track alive meanwhile. With
        // state_ as context, Qt drops the connection if the state goes first.
        connect(menu->addAction(tr("新建分片")), &QAction::triggered, state_,
                [state = state_, sing, tick] { state->CreateNewSingPattern(sing, tick); });
    }
    if (sing || !track) {
        connect(menu->addAction(tr("导入MIDI")), &QAction::triggered, state_,
                [state = state_, sing, tick] { state->ImportMidiForFileSelectDialog(sing, tick); });
    }
    if (audio || !track) {
        connect(menu->addAction(tr("导入音频")), &QAction::triggered, state_,
                [state = state_, audio, tick] { state->ImportAudioForFileSelectDialog(audio, tick); });
    }
    menu->addSeparator();
    QAction* paste = menu->addAction(tr("粘贴"));
    paste->setEnabled(ZLClipBoard::GetInstance()->content_type() == ZLClipBoard::kFocusPatterns);
    connect(paste, &QAction::triggered, ZLClipBoard::GetInstance(), &ZLClipBoard::Paste);
    menu->popup(event->screenPos());
}

// On bare track area a left double click starts a pattern on a singing track or opens the file
// dialog for an audio one, at the snapped tick. Unlike the context menu, it does nothing on the
// empty row below the tracks.
void TrackScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsScene::mouseDoubleClickEvent(event);
    const QPointF pos = event->scenePos();
    if (InLaneBand(pos.y())) {
        control_area_->MouseDoubleClick(event);
        return;
    }
    if (event->button() != Qt::LeftButton || !selectedItems().isEmpty() ||
        AudioControl::GetInstance()->IsPlaying() || !items(pos, Qt::IntersectsItemShape, Qt::DescendingOrder).isEmpty()) {
        return;
    }
    const auto work = state_->document().work();
    const int row = RowAt(pos.y());
    const auto track = work && row >= 0 && row < work->GetTrackCount() ? work->GetTrack(row) : nullptr;
    if (!track) {
        return;
    }
    const int tick = scale_x()->SnapTick(scale_x()->SceneXToTick(pos.x()), false);
    if (auto sing = std::dynamic_pointer_cast<SingTrack>(track)) {
        state_->CreateNewSingPattern(sing, tick);
    } else if (auto audio = std::dynamic_pointer_cast<AudioTrack>(track)) {
        state_->ImportAudioForFileSelectDialog(audio, tick);
    }
}

}  // namespace zerlin
