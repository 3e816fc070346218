/*
 * Checks the track header rows from the outside: tests send mouse, drag and drop events or emit
 * the editors' own signals, then compare the work, the undo stack and what the rows show. The
 * fixture builds the header list over the shared state, so a change made through a row runs
 * through a command into the work and comes back to the rows. Several tests undo and go on, which
 * leaves an undone step on the stack; there the stack's index, not its count, tells whether
 * something was pushed. Tests that read pixels or give mouse positions fix the widget's size
 * first, since the expected values hold for that size alone.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QColorDialog>
#include <QDrag>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app/isolated_user.h"
#include "app/services/track_module_service.h"
#include "view/track/control/control_area.h"
#include "view/track/image_utils.h"
#include "view/track/singer_head_bg.h"
#include "view/track/singer_head_item.h"
#include "view/track/singer_head_label.h"
#include "view/track/track_fixture.h"
#include "view/track/track_singer_list.h"
#include "view/theme/palette.h"
#include "view/track/track_singer_widget.h"
#include "view/widget/focus_clear_line_edit.h"
#include "view/widget/menu_set_reverb.h"
#include "view/widget/pan_set_widget.h"
#include "view/widget/reverb_set_widget.h"
#include "view/widget/volume_set_widget.h"
#include "view/widget/widget_value_indicator.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"
#include "support/test_pictures.h"

namespace zerlin::test {
namespace {

/// A header list whose drops name the row the test says they come from: outside a running
/// QDrag, Qt reports no source for a hand-built drop.
class SourcedList final : public TrackSingerList {
public:
    using TrackSingerList::TrackSingerList;
    // Not owned. Null stands for a drag that started outside this list; DropOn() sets it anew for
    // each drop it sends.
    QObject* source = nullptr;

protected:
    QObject* DropSource(const QDropEvent* /*event*/) const override { return source; }
};

/// The arrangement with a fourth track "D" (audio) and its header list built: rows A "voice",
/// B "backing", C "rap", D.
class TrackHeadersTest : public TrackFixture {
protected:
    // The fourth track joins the work before SyncTracks(), so the rows are built with it. Events
    // are processed at the end because DropOn() and the drag tests work from the rows' geometry,
    // which must be laid out by then.
    void SetUp() override {
        TrackFixture::SetUp();
        user_ = std::make_unique<IsolatedUser>();
        ModelProvider::GetInstance()->InitLocalProvider();
        d = std::make_shared<AudioTrack>();
        d->set_name(QStringLiteral("D"));
        work->AddTrack(d);
        list = std::make_unique<SourcedList>(state.get(), nullptr);
        list->resize(362, 500);
        list->show();
        list->SyncTracks();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The list was built on the raw pointer to `state`, which the base TearDown() destroys, so
        // it has to go first.
        list.reset();
        // The settings provider is released as at shutdown and deletes itself later.
        emit ModelProvider::GetInstance()->SnRelease();
        // No event loop is running here and processEvents() passes over deferred deletes, so they
        // are sent by hand, before the base class takes the providers' owner and the bus away. The
        // isolated user is kept until all of that is done.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TrackFixture::TearDown();
        user_.reset();
    }

    // Takes a track index, not a list row: the lane row comes first in the list, so track 0 sits
    // at list item 1. The index must be in range, as at() does not check it in release builds.
    SingerHeadItem* Row(int track) const { return list->HeadItems().at(track); }
    // Order() reads the names from the work and RowOrder() from the header widgets; comparing the
    // two shows whether the rows kept up with the model.
    QStringList Order() const {
        QStringList names;
        for (int i = 0; i < work->GetTrackCount(); ++i) {
            names << work->GetTrack(i)->name();
        }
        return names;
    }
    QStringList RowOrder() const {
        QStringList names;
        for (SingerHeadItem* row : list->HeadItems()) {
            names << row->GetTrack()->name();
        }
        return names;
    }
    /// Drags a payload from `source` over `target`'s upper or lower half and drops it there.
    void DropOn(QObject* source, const QByteArray& payload, int target, bool upper) {
        // Set before the events go out, because the list asks DropSource() while it handles them.
        list->source = source;
        QMimeData mime;
        mime.setData(QString::fromLatin1(SingerHeadItem::kTrackIndexMime), payload);
        // Item widgets are children of the viewport, so a row's geometry is already in the
        // coordinates that the events sent to the viewport need.
        const QRect box = Row(target)->geometry();
        const QPoint at(box.center().x(), upper ? box.top() + 10 : box.bottom() - 10);
        // Enter, move and drop are sent in the order Qt delivers them, so the list goes through
        // the same states as in a real drag.
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &move);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &drop);
        // Lets whatever the drop posted run before the caller reads the order of the rows.
        QApplication::processEvents();
    }
    /// Runs `gesture`, answering the modal dialog it opens with `answer`.
    static void AnsweringDialog(const std::function<void()>& gesture, const std::function<void(QDialog*)>& answer) {
        // Armed before the gesture, since gesture() returns only after the modal dialog has
        // closed; the dialog's own event loop fires the timer. `answer` therefore has to accept or
        // reject the dialog, or the test hangs.
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                answer(dialog);
            }
        });
        gesture();
    }
    // Leaves out DrawWindowBackground, so whatever the widget does not paint stays transparent and
    // a translucent fill keeps its own alpha in the result. `at` is in widget pixels.
    static QColor PixelOf(QWidget* widget, QPoint at) {
        QImage image(widget->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(at);
    }

    std::unique_ptr<IsolatedUser> user_;
    std::shared_ptr<AudioTrack> d;
    std::unique_ptr<SourcedList> list;
};

TEST_F(TrackHeadersTest, SyncMakesTheLaneRowOneRowPerTrackAndASpacer) {
    // One lane row, four track rows and the spacer: 1 + 4 + 1 = 6, with the spacer at item 5.
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->itemWidget(list->item(0)), static_cast<QWidget*>(list->control_area()));
    EXPECT_EQ(RowOrder(), Order());
    EXPECT_TRUE(list->itemWidget(list->item(5))->testAttribute(Qt::WA_TransparentForMouseEvents));
    // isHidden() tells whether the switch itself was hidden, whatever the state of its parents;
    // isVisible() would also depend on them.
    EXPECT_TRUE(Row(1)->form().reverb_switch->isHidden()) << "an audio row has no reverb";
    EXPECT_FALSE(Row(0)->form().reverb_switch->isHidden());
}

TEST_F(TrackHeadersTest, SoloShowsEveryOtherRowMutedAndMuteOnASoloedTrackIsOneStep) {
    QTest::mouseClick(Row(0)->form().solo_btn, Qt::LeftButton);
    // The mute buttons show what is heard rather than each track's own flag: with row 0 soloed,
    // rows 1 to 3 look muted although no mute was set on them.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Row(i)->form().solo_btn->isChecked(), i == 0) << i;
        EXPECT_EQ(Row(i)->form().mute_btn->isChecked(), i != 0) << i;
    }
    const int steps = stack()->count();
    // Mute on the soloed track has two effects, solo off and mute on. With no solo left, the other
    // rows fall back to their own flags, which are all off.
    QTest::mouseClick(Row(0)->form().mute_btn, Qt::LeftButton);
    EXPECT_FALSE(voice->solo());
    EXPECT_TRUE(voice->mute());
    EXPECT_EQ(stack()->count(), steps + 1) << "clearing solo and muting is one step";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Row(i)->form().mute_btn->isChecked(), i == 0) << "back to each row's own mute, row " << i;
    }
    // One undo has to bring back both flags of the track and also the muted look of the other
    // rows, which follows from the solo.
    stack()->undo();
    EXPECT_TRUE(voice->solo());
    EXPECT_FALSE(voice->mute());
    EXPECT_TRUE(Row(0)->form().solo_btn->isChecked());
    EXPECT_TRUE(Row(1)->form().mute_btn->isChecked());
}

TEST_F(TrackHeadersTest, ReorderDropsFollowTheIndexTable) {
    // The expected orders follow from counting gaps: an upper half is the gap before the target, a
    // lower half the one after it, and a gap behind the source moves up by one once the source is
    // taken out. A on C's lower half: gap 3, less 1, is index 2. C on B's lower half: gap 2, its
    // own place, so no step.
    const struct {
        const char* name;
        int source;
        int target;
        bool upper;
        QStringList order;
        int steps;
    } cases[] = {
        {"A on C's lower half", 0, 2, false, {"backing", "rap", "voice", "D"}, 1},
        {"D on B's upper half", 3, 1, true, {"voice", "D", "backing", "rap"}, 1},
        {"A on its own upper half", 0, 0, true, {"voice", "backing", "rap", "D"}, 0},
        {"A on its own lower half", 0, 0, false, {"voice", "backing", "rap", "D"}, 0},
        {"A on B's upper half", 0, 1, true, {"voice", "backing", "rap", "D"}, 0},
        {"C on B's lower half", 2, 1, false, {"voice", "backing", "rap", "D"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index, not the count: the second case pushes over the step the first one undid, so
        // the count stays 1 while the index goes from 0 to 1.
        const int before = stack()->index();
        DropOn(Row(c.source), QByteArray::number(c.source), c.target, c.upper);
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(RowOrder(), c.order) << "the header rows follow the work";
        EXPECT_EQ(stack()->index(), before + c.steps);
        EXPECT_EQ(list->drop_index(), -1);
        if (c.steps == 1) {
            // Enough for the two cases that make a step, which move A or D. A new case that moves
            // another row needs its name here.
            const QString moved = c.source == 0 ? QStringLiteral("voice") : QStringLiteral("D");
            EXPECT_EQ(state->SelectedTracks(), QList<int>{static_cast<int>(c.order.indexOf(moved))})
                << "the moved track alone is selected";
            // Also puts the original order back, from which the next case starts.
            stack()->undo();
            EXPECT_EQ(Order(), QStringList({"voice", "backing", "rap", "D"}));
            EXPECT_EQ(RowOrder(), Order());
        }
    }
}

TEST_F(TrackHeadersTest, ForeignOrOutOfRangeReorderDropsAreIgnoredAndClearTheHints) {
    // A drag from another window or process may carry any index; taking it read outside the
    // track list.
    const struct {
        // Each case has a single reason to be refused. The foreign drag carries a valid index, 1,
        // which from an own row would move B behind C; the other three come from an own row, so
        // only the payload is at fault. Valid indexes run from 0 to 3.
        const char* name;
        bool own_row;
        QByteArray payload;
    } cases[] = {{"another window's drag", false, "1"},
                 {"an index past the last track", true, "7"},
                 {"a negative index", true, "-1"},
                 {"not a number", true, "x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DropOn(c.own_row ? static_cast<QObject*>(Row(0)) : nullptr, c.payload, 2, false);
        EXPECT_EQ(Order(), QStringList({"voice", "backing", "rap", "D"}));
        EXPECT_EQ(stack()->count(), 0);
        EXPECT_EQ(list->drop_index(), -1);
        // The drag move has marked row 2 by the time of the drop, so a refused drop must clear the
        // hint just as an accepted one does.
        for (SingerHeadItem* row : list->HeadItems()) {
            EXPECT_EQ(row->form().item_head_->drop_hint(), SingerHeadLabel::kNoHint);
        }
    }
}

// Sends no drop and leaves the list's source null: the hints follow the pointer wherever the drag
// comes from, and the origin matters when it is dropped.
TEST_F(TrackHeadersTest, DragMoveMarksTheRowHalfUnderThePointer) {
    QMimeData mime;
    mime.setData(QString::fromLatin1(SingerHeadItem::kTrackIndexMime), "0");
    const QRect box = Row(2)->geometry();
    QDragEnterEvent enter(box.center(), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &enter);
    for (const bool upper : {true, false}) {
        const QPoint at(box.center().x(), upper ? box.top() + 5 : box.bottom() - 5);
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &move);
        EXPECT_EQ(list->drop_index(), 2);
        EXPECT_EQ(Row(2)->form().item_head_->drop_hint(),
                  upper ? SingerHeadLabel::kInsertAbove : SingerHeadLabel::kInsertBelow);
        // The row above must stay unmarked even while the pointer is in the upper half of row 2,
        // or one gap would show two hints.
        EXPECT_EQ(Row(1)->form().item_head_->drop_hint(), SingerHeadLabel::kNoHint);
    }
    // Item 5 is the spacer. Moving onto it must also take back the hint left on row 2 by the last
    // move of the loop.
    const QPoint spacer = list->visualItemRect(list->item(5)).center();
    QDragMoveEvent below(spacer, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &below);
    EXPECT_EQ(list->drop_index(), -1) << "no header row on the spacer";
    EXPECT_EQ(Row(2)->form().item_head_->drop_hint(), SingerHeadLabel::kNoHint);
}

TEST_F(TrackHeadersTest, ReorderDragCarriesTheIndexAndAHalfOpaqueRow) {
    QWidget row;
    row.resize(40, 20);
    row.setAttribute(Qt::WA_StyledBackground);
    row.setStyleSheet(QStringLiteral("background-color:#FF0000;"));
    // The drag is never executed, so the test owns it. Being declared after `row`, it is destroyed
    // before it.
    std::unique_ptr<QDrag> drag(SingerHeadItem::CreateReorderDrag(&row, 12, QPoint(5, 6)));
    EXPECT_EQ(drag->mimeData()->data(QString::fromLatin1(SingerHeadItem::kTrackIndexMime)), QByteArray("12"));
    EXPECT_EQ(drag->mimeData()->formats(), QStringList{QString::fromLatin1(SingerHeadItem::kTrackIndexMime)});
    EXPECT_EQ(drag->hotSpot(), QPoint(5, 6));
    const QImage image = drag->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.size(), QSize(40, 20));
    const QColor pixel = image.pixelColor(20, 10);
    // Half of 255 is 127.5, hence 128 with some room for rounding. Red stays at 255 because ARGB32
    // keeps the colour unscaled by alpha.
    EXPECT_NEAR(pixel.alpha(), 128, 2);
    EXPECT_EQ(pixel.red(), 255);
}

TEST_F(TrackHeadersTest, SingerDropRenamesInOneStepAndRefusesWhatTheSingerCannotDo) {
    auto add_singer = [](const char* id, const char* name, bool singing, bool rap) {
        auto singer = std::make_shared<AISinger>();
        singer->set_id(QString::fromLatin1(id));
        singer->set_name(QString::fromLatin1(name));
        singer->set_is_singing(singing);
        singer->set_is_rap(rap);
        SingerList::GetInstance()->Append(singer);
    };
    // Both singers can sing but not rap, so the same singer is accepted by the voice row and
    // refused by the rap row.
    add_singer("mira-id", "Mira", true, false);
    add_singer("tobin-id", "Tobin", true, false);
    voice->SetSinger(QStringLiteral("mira-id"));
    // Set directly on the track, without a command, so the stack is still empty when the first
    // drop comes. The name carries the singer in brackets: the drop must swap that part and keep
    // "Alto 1".
    voice->set_name(QStringLiteral("Alto 1 (Mira)"));
    auto drop = [&](SingerHeadItem* row, const char* id) {
        QMimeData mime;
        mime.setData(QString::fromLatin1(SingerHeadItem::kSingerMime), QByteArray(id));
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(row, &enter);
        // Read between enter and drop, because the drop clears the hint. These events go to the
        // row itself, unlike the reorder events, which go to the list's viewport.
        const int hint = row->form().item_head_->drop_hint();
        QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(row, &event);
        return hint;
    };

    EXPECT_EQ(drop(Row(0), "tobin-id"), SingerHeadLabel::kReplaceSinger);
    EXPECT_EQ(voice->name(), QStringLiteral("Alto 1 (Tobin)"));
    EXPECT_EQ(voice->singer_id(), QStringLiteral("tobin-id"));
    EXPECT_EQ(Row(0)->form().item_head_->drop_hint(), SingerHeadLabel::kNoHint);
    // The new singer and the new name are one step, so the single undo below restores both.
    ASSERT_EQ(stack()->count(), 1);
    stack()->undo();
    EXPECT_EQ(voice->name(), QStringLiteral("Alto 1 (Mira)"));
    EXPECT_EQ(voice->singer_id(), QStringLiteral("mira-id"));

    drop(Row(2), "tobin-id");
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("该歌手暂不支持rap演唱"));
    EXPECT_EQ(rap->singer_id(), QStringLiteral("singer-r"));

    // Drops the text of the refusal above; otherwise the empty text expected next could not show
    // that the audio row raised no toast.
    Singleton<ZLToast>::DestroyInstance();
    EXPECT_EQ(drop(Row(1), "tobin-id"), SingerHeadLabel::kNoHint) << "no hint on an audio row";
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QString()) << "and no toast";
    // The undone singer change is still on the stack, so a count of 1 would prove nothing; index 0
    // shows that neither refused drop pushed a step.
    EXPECT_EQ(stack()->index(), 0);
}

TEST_F(TrackHeadersTest, ColourDialogPreviewsAndAcceptsInOneStepOrRestoresOnCancel) {
    // Tracks 0 and 2 are selected and the dialog is opened from row 0, so the colour must reach
    // "rap" through the selection.
    state->AddSelectedTrack(0);
    state->AddSelectedTrack(2);
    const QString voice_before = voice->color();
    const QString rap_before = rap->color();
    const QString backing_before = backing->color();
    AnsweringDialog([&] { Row(0)->PickColorFromDialog(); },
                    [&](QDialog* dialog) {
                        auto* colours = qobject_cast<QColorDialog*>(dialog);
                        colours->setCurrentColor(QColor(0x11, 0x22, 0x33));
                        EXPECT_EQ(rap->color(), QStringLiteral("#112233")) << "previewed on every selected track";
                        // A second preview before accepting: the step must span from the colours
                        // before the dialog to the last one, with no step for the preview in
                        // between.
                        colours->setCurrentColor(QColor(0x44, 0x55, 0x66));
                        dialog->accept();
                    });
    EXPECT_EQ(voice->color(), QStringLiteral("#445566"));
    EXPECT_EQ(rap->color(), QStringLiteral("#445566"));
    EXPECT_EQ(backing->color(), backing_before) << "unselected tracks keep theirs";
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("设置轨道颜色"));
    stack()->undo();
    EXPECT_EQ(voice->color(), voice_before);
    EXPECT_EQ(rap->color(), rap_before);

    // The undo above has left one undone step. Cancelling must neither push over it nor leave the
    // preview on the tracks, which the count and index checks below cover together.
    AnsweringDialog([&] { Row(0)->PickColorFromDialog(); },
                    [&](QDialog* dialog) {
                        qobject_cast<QColorDialog*>(dialog)->setCurrentColor(QColor(0x77, 0x88, 0x99));
                        dialog->reject();
                    });
    EXPECT_EQ(voice->color(), voice_before);
    EXPECT_EQ(rap->color(), rap_before);
    EXPECT_EQ(stack()->count(), 1) << "cancelling pushes nothing";
    EXPECT_EQ(stack()->index(), 0);
}

TEST_F(TrackHeadersTest, RowFillShowsRecordingOverSelectionAndHover) {
    SingerHeadItem* row = Row(0);
    SingerHeadBg* bg = row->form().item_bg;
    const QPoint inside(2, 2);
    state->AddSelectedTrack(0);
    emit state->SnSelectedTrackIndexChanged();
    const QColor selected = PixelOf(bg, inside);
    // Within the rounding of a blend at 30 %.
    EXPECT_NEAR(selected.red(), 0x50, 2);
    EXPECT_NEAR(selected.green(), 0xB9, 2);
    EXPECT_NEAR(selected.blue(), 0xFA, 2);
    // The fixture gives "voice" the colour #50B9FA, which the three channels above match; 0.3 x
    // 255 = 76.5, so the alpha is 77.
    EXPECT_NEAR(selected.alpha(), 77, 1) << "the track colour at 0.3";

    // No leave event follows, so the row counts as hovered for the rest of the test, and the last
    // check also shows selection winning over hover.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &enter);
    // The status signal does not say which track is recorded; the target does, so it is set before
    // the signal goes out. That is why row 2 keeps its plain fill.
    AudioControl::GetInstance()->SetRecordTarget(voice);
    emit AudioControl::GetInstance()->MidiRecordStatus(AudioControl::kRecordStarted);
    const QColor recording = PixelOf(bg, inside);
    // The mask strips the alpha, which is checked on its own: 0.38 x 255 = 96.9, so 97.
    EXPECT_EQ(recording.rgb() & 0xFFFFFF, 0xFF3A3Au);
    EXPECT_NEAR(recording.alpha(), 97, 1) << "#FF3A3A at 0.38 even when selected and hovered";
    EXPECT_EQ(PixelOf(Row(2)->form().item_bg, inside).rgb() & 0xFFFFFF, 0x25282Bu) << "other rows stay plain";

    AudioControl::GetInstance()->SetRecordTarget(nullptr);
    emit AudioControl::GetInstance()->MidiRecordStatus(AudioControl::kRecordStopped);
    EXPECT_NEAR(PixelOf(bg, inside).alpha(), 77, 1) << "selected again once recording stopped";
}

TEST_F(TrackHeadersTest, PanKnobTypedValuesAndDragCommitOnce) {
    PanSetWidget* pan = Row(0)->form().pan_set;
    QSignalSpy commits(pan, &PanSetWidget::CommitValue);
    // The pan runs from -10 to 10, left being negative: 15 is cut to 10, and text that is no
    // number counts as 0. The three results differ from one another, so every entry makes a step.
    const struct {
        const char* typed;
        const char* shown;
        float model;
    } cases[] = {{"15", "R 10.0", 10.0f}, {"-3", "L 3.0", -3.0f}, {"abc", "R 0.0", 0.0f}};
    for (const auto& c : cases) {
        emit pan->line_edit()->CommitValue(QString::fromLatin1(c.typed));
        EXPECT_EQ(pan->bubble()->Text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_FLOAT_EQ(voice->pan(), c.model) << c.typed;
    }
    const int steps = stack()->count();
    EXPECT_EQ(steps, 3) << "each typed value is one step";
    // A typed value's step goes back to the value before it, not to the last drag's start.
    stack()->undo();
    EXPECT_FLOAT_EQ(voice->pan(), -3.0f);
    stack()->redo();

    // Ten pixels are worth 1.0: from 11 to 61 is 50 pixels, so the pan goes from 0 to 5. The model
    // follows each move, while the step is pushed on release.
    QTest::mousePress(pan, Qt::LeftButton, {}, QPoint(11, 11));
    QTest::mouseMove(pan, QPoint(61, 11));
    EXPECT_FLOAT_EQ(voice->pan(), 5.0f) << "heard at once while dragging";
    EXPECT_EQ(stack()->count(), steps);
    QTest::mouseRelease(pan, Qt::LeftButton, {}, QPoint(61, 11));
    EXPECT_EQ(stack()->count(), steps + 1);
    stack()->undo();
    EXPECT_FLOAT_EQ(voice->pan(), 0.0f) << "undo returns to the value at the press";

    // A click without a move records nothing; an upward drag turns the knob right.
    const int before = stack()->count();
    QTest::mouseClick(pan, Qt::LeftButton, {}, QPoint(11, 11));
    EXPECT_EQ(stack()->count(), before);
    QTest::mousePress(pan, Qt::LeftButton, {}, QPoint(11, 11));
    // 30 pixels up and 1 to the right give 3.0 and not 3.1, so the small sideways movement does
    // not add to the value. The point lies above the knob, which still gets the move because it
    // was pressed.
    QTest::mouseMove(pan, QPoint(12, -19));
    QTest::mouseRelease(pan, Qt::LeftButton, {}, QPoint(12, -19));
    EXPECT_FLOAT_EQ(voice->pan(), 3.0f);
    // The step just done sits one below the stack's index.
    EXPECT_EQ(stack()->text(stack()->index() - 1), QStringLiteral("设置声相：右 3.0"));
}

TEST_F(TrackHeadersTest, FaderPressBesideTheHandleJumpsAndUndoRestores) {
    VolumeSetWidget* fader = Row(0)->volume_fader();
    // The decibel values expected below belong to a fader 100 pixels wide.
    fader->resize(100, 18);
    voice->set_volume(0);
    // The press alone already moves the handle and the track's volume; the drag then goes on from
    // there. Both end up in one step, so the undo returns to 0 dB, the value before the press.
    QTest::mousePress(fader, Qt::LeftButton, {}, QPoint(20, 9));
    EXPECT_NEAR(voice->volume(), -32.99, 0.01);
    QTest::mouseMove(fader, QPoint(85, 9));
    EXPECT_NEAR(voice->volume(), 4.04, 0.01);
    QTest::mouseRelease(fader, Qt::LeftButton, {}, QPoint(85, 9));
    ASSERT_EQ(stack()->count(), 1);
    stack()->undo();
    EXPECT_FLOAT_EQ(voice->volume(), 0.0f);

    // A press on the handle without a move changes nothing and adds no step (it used to add one,
    // and drop the step that redo would have brought back).
    const QPoint on_handle = fader->HandleRect().center().toPoint();
    QTest::mouseClick(fader, Qt::LeftButton, {}, on_handle);
    EXPECT_FLOAT_EQ(voice->volume(), 0.0f);
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->index(), 0);

    // Typed levels are held between -70 and 6 dB, and text that is no number gives 0 dB.
    const struct {
        const char* typed;
        float db;
    } typed[] = {{"abc", 0.0f}, {"100", 6.0f}, {"-200", -70.0f}, {"-12.5", -12.5f}};
    for (const auto& c : typed) {
        emit fader->line_edit()->CommitValue(QString::fromLatin1(c.typed));
        EXPECT_FLOAT_EQ(voice->volume(), c.db) << c.typed;
    }
}

TEST_F(TrackHeadersTest, FaderMetersGreyOutOnlyForSilencedTracks) {
    VolumeSetWidget* fader = Row(0)->volume_fader();
    fader->resize(100, 18);
    fader->SetLevels(0.5f, 0.0f);
    // The left meter is sampled at y = 6 and the right one at y = 11, both near the left end,
    // where a level of 0.5 surely reaches.
    const QPoint left_meter(10, 6);
    const QColor playing = PixelOf(fader, left_meter);
    EXPECT_GT(playing.green(), 150) << "the green end of the gradient";
    EXPECT_EQ(PixelOf(fader, QPoint(10, 11)).rgb() & 0xFFFFFF, 0x101216u) << "a silent right meter has no width";

    // Set on the track directly. PixelOf() renders the fader afresh, so the colour is worked out
    // from the flags at that moment.
    voice->set_mute(true);
    EXPECT_EQ(PixelOf(fader, left_meter).rgb() & 0xFFFFFF, 0x535659u);
    voice->set_mute(false);
    backing->set_solo(true);
    EXPECT_EQ(PixelOf(fader, left_meter).rgb() & 0xFFFFFF, 0x535659u) << "another track soloed";

    // A fader without a track is the master. "backing" is still soloed here, which greyed the
    // track's fader above and must leave this one green.
    VolumeSetWidget master(*CurrentDocument(), nullptr, nullptr, nullptr);
    master.resize(100, 18);
    master.SetLevels(0.5f, 0.5f);
    EXPECT_GT(PixelOf(&master, left_meter).green(), 150) << "the master ignores solo and mute";
}

TEST_F(TrackHeadersTest, ReverbBarTakesInputOnlyWhileActive) {
    ReverbSetWidget bar;
    bar.resize(90, 14);
    bar.show();
    QSignalSpy commits(&bar, &ReverbSetWidget::CommitValue);
    // The same click is sent twice, first while the bar is inactive, so the activation alone
    // accounts for the commit.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(60, 7));
    EXPECT_EQ(commits.count(), 0);
    bar.SetActive(true);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(60, 7));
    ASSERT_EQ(commits.count(), 1);
    // On a bar 90 pixels wide, x = 60 stands for -12 dB.
    EXPECT_NEAR(commits.at(0).at(0).toFloat(), -12.0f, 0.01f);
}

// The level used to fill the bar from the top behind the preset's name: a red block with 「房间」
// on it. It runs along the bottom edge now, and the name sits on the bar's own ground.
TEST_F(TrackHeadersTest, ReverbLevelIsAStripUnderThePresetName) {
    ReverbSetWidget bar;
    bar.resize(90, 14);
    bar.SetValue(QStringLiteral("房间"), 0.0f);
    // Both colours come from the theme rather than from literals, so the test still holds when the
    // palette changes.
    const QColor red = theme::Colour(THEME_ACCENT);
    const QColor ground = theme::Colour(THEME_BASE);
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active);
        bar.SetActive(active);
        const QImage image = bar.grab().toImage();
        zerlin::test::KeepTestPicture(image, QStringLiteral("reverb_bar_%1.png").arg(active ? "on" : "off"));
        // The x position where the strip ends at 0 dB. The checks keep two pixels away from it on
        // either side, so a blended edge does not matter.
        const int level = bar.DbToPixel(0.0);
        // Without this the loop below might have no pixels to look at and would pass without
        // checking anything.
        ASSERT_GT(level, 40);
        // Beside the name, above the strip: the ground, never red.
        for (int x = 40; x < level - 2; ++x) {
            ASSERT_EQ(image.pixelColor(x, 2), ground) << x;
        }
        // The bar is 14 pixels high, so y = 13 is its bottom line. An inactive bar shows the
        // ground there as well: its level is not drawn at all.
        EXPECT_EQ(image.pixelColor(level / 2, 13), active ? red : ground);
        EXPECT_EQ(image.pixelColor(level + 2, 13), ground);
    }
}

TEST_F(TrackHeadersTest, ReverbLevelCommitKeepsTheSwitchAndSwitchingOffUndoes) {
    voice->set_is_reverb_open(true);
    Row(0)->Refresh();
    // A level commit may write the level but must leave the switch as it was.
    emit Row(0)->form().reverb_edit->CommitValue(-6.0f);
    EXPECT_TRUE(voice->is_reverb_open());
    EXPECT_FLOAT_EQ(voice->reverb_db(), -6.0f);
    QTest::mouseClick(Row(0)->form().reverb_switch, Qt::LeftButton);
    EXPECT_FALSE(voice->is_reverb_open());
    EXPECT_FALSE(Row(0)->form().reverb_edit->active());
    // The level and the switch are separate steps, so one undo turns the reverb on again and
    // brings the button along.
    stack()->undo();
    EXPECT_TRUE(voice->is_reverb_open());
    EXPECT_TRUE(Row(0)->form().reverb_switch->isChecked());
}

// The preset menu used to do nothing while the switch was off, though it showed a preset as if on.
TEST_F(TrackHeadersTest, ChoosingAPresetTurnsReverbOnInOneStep) {
    SingerHeadItem* row = Row(0);
    ASSERT_FALSE(voice->is_reverb_open());
    EXPECT_TRUE(row->form().reverb_menu->isEnabled());
    // Through the menu as a user picks it.
    const auto choose = [row](int preset) {
        row->form().reverb_menu->click();
        MenuSetReverb* menu = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<MenuSetReverb*>(top); found != nullptr && found->isVisible()) {
                menu = found;
            }
        }
        ASSERT_NE(menu, nullptr);
        emit menu->SelectReverbType(preset);
        menu->close();
    };
    // First the preset the track already has, where turning the reverb on is the whole change,
    // then preset 3. The undo at the end of each round switches the reverb off again for the next.
    for (const int preset : {voice->reverb_type(), 3}) {
        SCOPED_TRACE(preset);
        // The index: a push after an undo replaces the undone step.
        const int steps = stack()->index();
        choose(preset);
        EXPECT_TRUE(voice->is_reverb_open());
        EXPECT_EQ(voice->reverb_type(), preset);
        EXPECT_TRUE(row->form().reverb_switch->isChecked());
        EXPECT_TRUE(row->form().reverb_edit->active());
        EXPECT_EQ(stack()->index(), steps + 1);
        stack()->undo();
        EXPECT_FALSE(voice->is_reverb_open());
        EXPECT_FALSE(row->form().reverb_switch->isChecked());
    }
    // With reverb on, the preset already chosen changes nothing.
    voice->set_is_reverb_open(true);
    const int steps = stack()->index();
    choose(voice->reverb_type());
    EXPECT_EQ(stack()->index(), steps);
}

TEST_F(TrackHeadersTest, NameCommitPushesOnlyAChange) {
    FocusClearLineEdit* title = Row(0)->form().title_edit;
    EXPECT_EQ(title->maxLength(), 30);
    // Committing the name the track already has must leave the stack empty.
    emit title->CommitValue(QStringLiteral("voice"));
    EXPECT_EQ(stack()->count(), 0);
    emit title->CommitValue(QStringLiteral("lead"));
    EXPECT_EQ(voice->name(), QStringLiteral("lead"));
    EXPECT_EQ(stack()->count(), 1);
}

TEST_F(TrackHeadersTest, ControlAreaButtonRemembersTheChoiceAndOpensTheLanes) {
    TrackSingerWidget column(state.get(), nullptr);
    QSignalSpy opens(state.get(), &TrackState::SnOpenControlArea);
    column.control_area_button()->click();
    // The default passed is the opposite of what is expected, here and in the second read below,
    // so a setting that was never written fails the check instead of passing by its default.
    EXPECT_TRUE(ModelProvider::GetInstance()->GetSettingBool("preferences", "preferences_control_area", false));
    ASSERT_EQ(opens.count(), 1);
    EXPECT_TRUE(opens.at(0).at(0).toBool());
    emit TrackModuleService::GetInstance()->SnForceOpenControlArea();
    EXPECT_EQ(opens.count(), 1) << "a forced open does nothing while open";
    column.control_area_button()->click();
    EXPECT_FALSE(ModelProvider::GetInstance()->GetSettingBool("preferences", "preferences_control_area", true));
    emit TrackModuleService::GetInstance()->SnForceOpenControlArea();
    // The first click opens (1), the forced open while open sends nothing, the second click closes
    // (2), and the forced open then opens again (3).
    EXPECT_EQ(opens.count(), 3);
}

TEST_F(TrackHeadersTest, IconPixmapsAreReadOnceAndFailuresRetried) {
    QTemporaryDir dir;
    // A path in a fresh temporary directory, so the icon cache cannot hold an entry for it from an
    // earlier test.
    const QString path = dir.filePath(QStringLiteral("avatar.png"));
    // With -1 for width and height the pixmap comes back in the picture's own size, which is how
    // the later checks recognise the 8 x 6 picture.
    EXPECT_EQ(ImageUtils::GetIconPixmap(path, -1, -1).size(), QSize(1, 1)) << "missing: a 1 x 1 stand-in";
    QImage picture(8, 6, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    EXPECT_EQ(ImageUtils::GetIconPixmap(path, -1, -1).size(), QSize(8, 6)) << "the failure was not cached";
    // With the file gone, a pixmap of the right size can only come from the cache.
    QFile::remove(path);
    EXPECT_EQ(ImageUtils::GetIconPixmap(path, -1, -1).size(), QSize(8, 6)) << "read once, then cached";
    EXPECT_EQ(ImageUtils::GetIconPixmap(QStringLiteral(":/img/track/audio_head"), 16, 16).size(), QSize(16, 16));
}

}  // namespace
}  // namespace zerlin::test
