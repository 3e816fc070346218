/*
 * Drives the material dock through the signals and mouse events it meets in use and reads back
 * rows, button states, toasts and player calls. Materials enter as a signal on Bus(), are split
 * into two lists and become rows; download requests leave on the same bus, and their answers are
 * matched to rows by digest. Previews end in a FakePreviewPlayer, which records its calls, and
 * imports end in a signal of TrackModuleService. Files that should count as downloaded have to be
 * on disk before the list is sent, because the rows take their first state from the check made
 * then.
 */
#include "view/material/material_lib_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDrag>
#include <QEnterEvent>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/services/home_module_service.h"
#include "app/services/track_module_service.h"
#include "view/material/item_tab_widget.h"
#include "view/material/material_data_item.h"
#include "view/material/material_item_btn.h"
#include "view/material/material_item_progress.h"
#include "view/material/material_license_widget.h"
#include "view/material/material_test_support.h"
#include "view/singer/singer_search_widget.h"
#include "view/singer/singer_test_support.h"
#include "support/model_bus.h"
#include "support/non_regular_files.h"

namespace zerlin {
namespace {

using testing::FakePreviewPlayer;
using testing::MakeMaterial;
using testing::MaterialSpec;
using testing::MaterialTestEnv;
using testing::TakeToast;
using testing::WriteDownloaded;
using testing::WriteFile;


// Builds the whole dock and feeds it one list, so a test starts with its rows in place. The raw
// player pointer is handed to the widget and kept here to steer and read the player; Dock itself
// never deletes it.
struct Dock {
    explicit Dock(const QList<std::shared_ptr<MaterialData>>& materials) : player(new FakePreviewPlayer()) {
        view = std::make_unique<MaterialLibWidget>(nullptr, player);
        view->InitView();
        view->InitData();
        view->resize(502, 700);
        view->show();
        emit Bus()->SnRepMaterialDataSuccessByNet(materials);
        WaitForRows();
    }
    /// Files already downloaded are hashed off the GUI thread before their rows come.
    void WaitForRows() const {
        // qWaitFor keeps the event loop running, which the results from the other thread need to
        // arrive. A timeout after ten seconds is recorded as a failure but does not end the test,
        // so later checks may then fail as well.
        EXPECT_TRUE(QTest::qWaitFor([this] { return view->lists_waiting() == 0; }, 10000));
    }

    // The header and the attribution note are list items too; the cast yields null for them, so
    // just the material rows are reported, in list order. A search hides items without removing
    // them, hence visible_only, which asks the item and not its widget.
    QStringList Titles(QListWidget* list, bool visible_only = false) const {
        QStringList titles;
        for (int i = 0; i < list->count(); ++i) {
            auto* row = qobject_cast<MaterialDataItem*>(list->itemWidget(list->item(i)));
            if (row != nullptr && (!visible_only || !list->item(i)->isHidden())) {
                titles << row->material()->title();
            }
        }
        return titles;
    }
    // Looks through the beats first and returns the first match, so the titles a test looks up
    // have to differ. A title without a row gives null, and callers that use the result straight
    // away rely on the row being there.
    MaterialDataItem* Row(const QString& title) const {
        for (QListWidget* list : {view->beat_list(), view->flow_list()}) {
            for (MaterialDataItem* row : view->Rows(list)) {
                if (row->material()->title() == title) {
                    return row;
                }
            }
        }
        return nullptr;
    }
    // Changes the text without a key press or Return. The callers read the rows right after it,
    // with no event loop in between, so the filtering has to be done before this call returns.
    void Search(const QString& text) const { view->search_widget()->line_edit()->setText(text); }

    FakePreviewPlayer* player;
    std::unique_ptr<MaterialLibWidget> view;
};

// Presses the row's button as a user would: press and release inside it.
void ClickButton(MaterialDataItem* row) { QTest::mouseClick(row->button(), Qt::LeftButton, {}, QPoint(9, 9)); }

// Carries the held buttons explicitly, which a drag needs: for a move Qt expects NoButton as the
// cause and the pressed ones in buttons. sendEvent delivers before it returns, so the effect can
// be checked on the next line.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(MaterialLibTest, SortsByTempoAndSplitsByExactType) {
    MaterialTestEnv env;
    // The tempos are out of order in both types. "Beat" at 60 and "other" at 70 would come first
    // if they were let in, but the type has to match exactly, so neither list shows them.
    Dock dock({MakeMaterial({.type = "beat", .title = "b140", .bpm = 140}),
               MakeMaterial({.type = "flow", .title = "f90", .bpm = 90}),
               MakeMaterial({.type = "Beat", .title = "capital", .bpm = 60}),
               MakeMaterial({.type = "beat", .title = "b80", .bpm = 80}),
               MakeMaterial({.type = "other", .title = "other", .bpm = 70}),
               MakeMaterial({.type = "flow", .title = "f85", .bpm = 85})});
    EXPECT_EQ(dock.Titles(dock.view->beat_list()), (QStringList{"b80", "b140"}));
    EXPECT_EQ(dock.Titles(dock.view->flow_list()), (QStringList{"f85", "f90"}));
    // Header first in both lists, the attribution note last under the accompaniments only.
    QListWidget* beats = dock.view->beat_list();
    ASSERT_NE(qobject_cast<ItemTabWidget*>(beats->itemWidget(beats->item(0))), nullptr);
    EXPECT_NE(qobject_cast<MaterialLicenseWidget*>(beats->itemWidget(beats->item(beats->count() - 1))), nullptr);
    QListWidget* flows = dock.view->flow_list();
    auto* flow_header = qobject_cast<ItemTabWidget*>(flows->itemWidget(flows->item(0)));
    ASSERT_NE(flow_header, nullptr);
    EXPECT_FALSE(flow_header->accompaniment());
    EXPECT_EQ(flow_header->width(), 485);
    EXPECT_EQ(flows->count(), 3);
}

TEST(MaterialLibTest, FailedListShowsItsTextAndKeepsTheHeaders) {
    MaterialTestEnv env;
    Dock dock({});
    TakeToast();
    emit Bus()->SnRepMaterialDataFailByNet(QStringLiteral("获取素材失败"));
    EXPECT_EQ(TakeToast(), QStringLiteral("获取素材失败"));
    EXPECT_EQ(dock.view->beat_list()->count(), 2);  // header and note
    EXPECT_EQ(dock.view->flow_list()->count(), 1);
}

TEST(MaterialLibTest, SearchFiltersBothListsByTheirOwnFields) {
    MaterialTestEnv env;
    Dock dock({MakeMaterial({.type = "beat", .title = "ABC", .bpm = 100}),
               MakeMaterial({.type = "beat", .title = "Slow", .bpm = 95.5F}),
               MakeMaterial({.type = "beat", .title = "Loop 120 mix", .bpm = 88}),
               MakeMaterial({.type = "beat", .title = "Styled", .bpm = 90, .style = "Trap120"}),
               MakeMaterial({.type = "beat", .title = "Authored", .bpm = 91, .author = "dj120"}),
               MakeMaterial({.type = "beat", .title = "Fast", .bpm = 120}),
               MakeMaterial({.type = "flow", .title = "Flow A", .bpm = 120, .bars = 8, .segments = {8, 8, 16}}),
               MakeMaterial({.type = "flow", .title = "Flow B", .bpm = 93, .bars = 120, .segments = {3}}),
               MakeMaterial({.type = "flow", .title = "Flow C", .bpm = 97, .bars = 2, .segments = {5}})});
    QListWidget* beats = dock.view->beat_list();
    QListWidget* flows = dock.view->flow_list();
    struct Case {
        QString text;
        QStringList beats;
        QStringList flows;
    };
    // Expected rows stand in order of tempo, not of the list above. "120" finds Loop 120 mix by
    // title, Styled by style, Authored by author and Fast by tempo; among the patterns it finds
    // Flow B by its 120 bars and Flow A by its tempo, with B first as 93 is below 120. "16" meets
    // just a segment of Flow A, and "abc" and "trap" show that case is ignored.
    const Case cases[] = {
        {"5.5", {"Slow"}, {}},
        {"120", {"Loop 120 mix", "Styled", "Authored", "Fast"}, {"Flow B", "Flow A"}},
        {"abc", {"ABC"}, {}},
        {"trap", {"Styled"}, {}},
        {"16", {}, {"Flow A"}},
        // The beat's figures (4/4 unless set) and a pattern's bars.
        {"4", {"Loop 120 mix", "Styled", "Authored", "Slow", "ABC", "Fast"}, {}},
        {"2", {"Loop 120 mix", "Styled", "Authored", "Fast"}, {"Flow B", "Flow C", "Flow A"}},
        {"", {"Loop 120 mix", "Styled", "Authored", "Slow", "ABC", "Fast"}, {"Flow B", "Flow C", "Flow A"}},
    };
    // One dock serves all cases, so each search has to start from the full list and not from what
    // the previous one left visible. The empty text at the end brings every row back.
    for (const Case& c : cases) {
        dock.Search(c.text);
        EXPECT_EQ(dock.Titles(beats, true), c.beats) << c.text.toStdString();
        EXPECT_EQ(dock.Titles(flows, true), c.flows) << c.text.toStdString();
    }
    // The header and the note are never filtered away.
    dock.Search(QStringLiteral("nothing at all"));
    EXPECT_FALSE(beats->item(0)->isHidden());
    EXPECT_FALSE(beats->item(beats->count() - 1)->isHidden());

    // The other tab is filtered already when it shows.
    dock.Search(QStringLiteral("Flow C"));
    dock.view->type_group()->button(1)->click();
    EXPECT_TRUE(beats->isHidden());
    EXPECT_FALSE(flows->isHidden());
    EXPECT_EQ(dock.Titles(flows, true), QStringList{"Flow C"});
    EXPECT_EQ(dock.view->search_widget()->line_edit()->placeholderText(), QStringLiteral("节奏型搜索"));
}

TEST(MaterialRowTest, ColumnsShowTheRecordAsText) {
    MaterialTestEnv env;
    auto beat = MakeMaterial({.type = "beat", .title = "Loop", .bpm = 92.5F, .style = "Trap", .author = "DJ"});
    // 65.9 seconds are 1 minute and 5.9 seconds, and the fraction is cut, not rounded, which gives
    // "01:05".
    beat->set_duration(65.9F);
    // Only the upper figure is set, so the lower one stays at 4 and the column reads "3/4".
    beat->set_beat_x(3);
    Dock dock({beat, MakeMaterial({.type = "flow", .title = "F", .bpm = 120, .bars = 4, .segments = {8, 8, 16}}),
               MakeMaterial({.type = "flow", .title = "E", .bpm = 100})});
    auto texts = [](MaterialDataItem* row) { return row->column_texts(); };
    EXPECT_EQ(texts(dock.Row("Loop")), (QStringList{"Trap", "92.5", "3/4", "C大调", "01:05", "DJ"}));
    // Both kinds give six texts, but the positions differ in meaning: a pattern puts bars,
    // segments and tempo at 1 to 3 and leaves 0, 4 and 5 empty, whereas a beat has its tempo at 1
    // and its author at 5.
    EXPECT_EQ(texts(dock.Row("F")), (QStringList{"", "4", "8,8,16", "120", "", ""}));
    EXPECT_EQ(texts(dock.Row("E")).at(2), QString());
    EXPECT_EQ(dock.Row("F")->width(), 485);
}

// Pixels of the rendered row that are drawn in the text colour (or close to it) within `area`.
int TextPixels(MaterialDataItem* row, QRect area) {
    const QImage image = row->grab().toImage();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The row's background is far below this limit: #222629 has a lightness of about 37,
            // so background pixels add nothing and an empty column counts 0.
            n += image.pixelColor(x, y).lightness() > 150 ? 1 : 0;
        }
    }
    return n;
}

TEST(MaterialRowTest, LongTextsAreElidedWithTheirFullTextAsToolTip) {
    MaterialTestEnv env;
    const QString title = QStringLiteral("A title far too long for its column");
    const QString author = QStringLiteral("An author with a name far too long");
    Dock dock({MakeMaterial({.type = "beat", .title = title, .bpm = 90, .author = author}),
               MakeMaterial({.type = "beat", .title = "<b>x</b>", .bpm = 91, .author = "DJ"}),
               MakeMaterial({.type = "flow", .title = "F", .bpm = 92, .bars = 4})});
    MaterialDataItem* row = dock.Row(title);
    EXPECT_TRUE(row->title_text().endsWith(QChar(0x2026))) << row->title_text().toStdString();
    EXPECT_TRUE(title.startsWith(row->title_text().chopped(1)));
    EXPECT_TRUE(row->column_texts().at(5).endsWith(QChar(0x2026)));
    EXPECT_EQ(row->ToolTipAt(QPoint(60, 18)), title);
    EXPECT_EQ(row->ToolTipAt(QPoint(430, 20)), author);
    EXPECT_EQ(row->ToolTipAt(QPoint(210, 20)), QString()) << "the tempo fits";

    // A title from the server is text, never markup; a short one needs no tip.
    MaterialDataItem* plain = dock.Row("<b>x</b>");
    EXPECT_EQ(plain->title_text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(plain->column_texts().at(5), QStringLiteral("DJ"));
    EXPECT_EQ(plain->ToolTipAt(QPoint(60, 18)), QString());
    EXPECT_EQ(plain->ToolTipAt(QPoint(430, 20)), QString());

    // The texts are painted in their columns; a rhythm pattern's author column stays empty.
    EXPECT_GT(TextPixels(plain, QRect(36, 8, 84, 20)), 10);
    EXPECT_GT(TextPixels(plain, QRect(402, 0, 94, 43)), 10);
    MaterialDataItem* flow = dock.Row("F");
    EXPECT_GT(TextPixels(flow, QRect(124, 0, 52, 43)), 5) << "bars";
    // The area ends at x 479, still inside the pattern row's width of 485, so zero means an empty
    // column and not a spot beyond the row.
    EXPECT_EQ(TextPixels(flow, QRect(330, 0, 150, 43)), 0);
}

TEST(MaterialRowTest, BackgroundFollowsHoverAndSelection) {
    MaterialTestEnv env;
    Dock dock({MakeMaterial({.type = "beat", .title = "A"})});
    MaterialDataItem* row = dock.Row("A");
    auto color = [row](QPoint p) { return row->grab().toImage().pixelColor(p); };
    const QPoint background(470, 3);
    const QPoint separator(470, 43);
    EXPECT_EQ(color(background), QColor(QStringLiteral("#222629")));
    EXPECT_EQ(color(separator), QColor(QStringLiteral("#101216")));

    QEnterEvent enter(QPointF(300, 20), QPointF(300, 20), QPointF(300, 20));
    QApplication::sendEvent(row, &enter);
    EXPECT_EQ(color(background), QColor(QStringLiteral("#282C30")));
    EXPECT_TRUE(row->button()->highlight());
    row->SetSelected(true);
    EXPECT_EQ(color(background), QColor(QStringLiteral("#131518"))) << "selection wins over hover";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_EQ(color(background), QColor(QStringLiteral("#131518")));
    // The highlight is on while the row is hovered or selected. The pointer has left, but the
    // selection still holds it; after SetSelected(false) neither reason is left and it goes out.
    EXPECT_TRUE(row->button()->highlight());
    row->SetSelected(false);
    EXPECT_EQ(color(background), QColor(QStringLiteral("#222629")));
    EXPECT_FALSE(row->button()->highlight());
    EXPECT_EQ(color(separator), QColor(QStringLiteral("#101216")));
}

TEST(MaterialRowTest, OnlyAMatchingFileMakesADoubleClickImport) {
    MaterialTestEnv env;
    auto beat = MakeMaterial({.type = "beat", .title = "Loop", .bpm = 96.5F});
    auto flow = MakeMaterial({.type = "flow", .title = "Pat", .bpm = 100});
    WriteDownloaded(*beat);
    WriteDownloaded(*flow);
    Dock dock({beat, flow});
    QSignalSpy imports(TrackModuleService::GetInstance(), &TrackModuleService::SnMaterialImportMidiOrAudio);
    MaterialDataItem* row = dock.Row("Loop");
    EXPECT_EQ(row->button()->state(), MaterialItemBtn::kDownloaded);

    // The press at x 30 and the double click at x 40 go to the row itself, not to the button
    // child, so the row has to tell the button's area by position. The empty toast below shows
    // that the double click was ignored, not refused.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(imports.count(), 0) << "the button's area imports nothing";
    EXPECT_EQ(TakeToast(), QString());

    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(200, 20));
    ASSERT_EQ(imports.count(), 1);
    const QString path = imports.at(0).at(0).toString();
    EXPECT_EQ(path, QUrl::fromLocalFile(MaterialFiles::MainPath(*beat)).toLocalFile());
    EXPECT_FALSE(path.contains(QLatin1Char('\\')));
    EXPECT_EQ(imports.at(0).at(1).toString(), QStringLiteral("beat"));
    EXPECT_EQ(imports.at(0).at(2).toString(), QStringLiteral("Loop"));
    EXPECT_FLOAT_EQ(imports.at(0).at(3).toFloat(), 96.5F);

    // The rhythm pattern imports its note file, not the audition sample.
    QTest::mousePress(dock.Row("Pat"), Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseDClick(dock.Row("Pat"), Qt::LeftButton, {}, QPoint(200, 20));
    ASSERT_EQ(imports.count(), 2);
    EXPECT_TRUE(imports.at(1).at(0).toString().endsWith(QStringLiteral(".mid")));

    // Truncated on disk: the next press finds it incomplete.
    WriteFile(MaterialFiles::MainPath(*beat), "main:Lo");
    // The file is judged again for this gesture instead of relying on what was found when the list
    // came, so it ends in a toast. The button's state is not derived again and still says
    // downloaded.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(imports.count(), 2);
    EXPECT_EQ(TakeToast(), QStringLiteral("请先下载此素材"));
    EXPECT_EQ(row->button()->state(), MaterialItemBtn::kDownloaded) << "the button keeps its look";
}

TEST(MaterialRowTest, DragCarriesOneFileUrlAndThePropertiesOnly) {
    MaterialTestEnv env;
    auto beat = MakeMaterial({.type = "beat", .title = "Loop", .bpm = 96.5F});
    auto missing = MakeMaterial({.type = "beat", .title = "Missing"});
    WriteDownloaded(*beat);
    Dock dock({beat, missing});
    struct Payload {
        QStringList formats;
        QList<QUrl> urls;
        QVariant bpm, type, title;
    };
    QList<Payload> dragged;
    // Takes the place of running the drag, which would block in its own event loop. The QDrag owns
    // its mime data, so everything the checks need is copied out here, while the drag still
    // exists.
    auto capture = [&dragged](QDrag* drag) {
        EXPECT_FALSE(drag->pixmap().isNull());
        const QMimeData* mime = drag->mimeData();
        dragged.append({mime->formats(), mime->urls(), mime->property("bpm"), mime->property("type"),
                        mime->property("title")});
    };
    MaterialDataItem* row = dock.Row("Loop");
    row->SetDragRunner(capture);
    dock.Row("Missing")->SetDragRunner(capture);
    const int far = QApplication::startDragDistance() + 5;

    // From the progress strip: no drag.
    const QPoint strip = row->progress()->mapTo(row, row->progress()->rect().center());
    SendMouse(row, QEvent::MouseButtonPress, strip, Qt::LeftButton);
    SendMouse(row, QEvent::MouseMove, strip + QPoint(far, 0), Qt::LeftButton);
    // Not downloaded: no drag.
    SendMouse(dock.Row("Missing"), QEvent::MouseButtonPress, QPoint(200, 20), Qt::LeftButton);
    SendMouse(dock.Row("Missing"), QEvent::MouseMove, QPoint(200 + far, 20), Qt::LeftButton);
    // Within the start distance: no drag yet.
    SendMouse(row, QEvent::MouseButtonPress, QPoint(200, 20), Qt::LeftButton);
    // One pixel away from the press at 200. That press stays in force: the longer move below sends
    // no press of its own and still starts the drag.
    SendMouse(row, QEvent::MouseMove, QPoint(201, 20), Qt::LeftButton);
    EXPECT_TRUE(dragged.isEmpty());

    SendMouse(row, QEvent::MouseMove, QPoint(200 + far, 20), Qt::LeftButton);
    ASSERT_EQ(dragged.size(), 1);
    const Payload& mime = dragged.first();
    // Tempo, type and title are dynamic properties of the QMimeData object, not formats. They
    // reach a drop target inside this process, while another program sees just the file URL.
    EXPECT_EQ(mime.formats, QStringList{"text/uri-list"}) << "only the URL list the file URL brings";
    ASSERT_EQ(mime.urls.size(), 1);
    EXPECT_EQ(mime.urls.first(), QUrl::fromLocalFile(MaterialFiles::MainPath(*beat)));
    EXPECT_EQ(mime.bpm.typeId(), QMetaType::Float);
    EXPECT_FLOAT_EQ(mime.bpm.toFloat(), 96.5F);
    EXPECT_EQ(mime.type.toString(), QStringLiteral("beat"));
    EXPECT_EQ(mime.title.toString(), QStringLiteral("Loop"));
}

TEST(MaterialRowTest, DownloadAnswersAreMatchedByDigest) {
    MaterialTestEnv env;
    auto beat = MakeMaterial({.type = "beat", .title = "Loop", .file_size = 1000});
    // The digest belongs to the title it is made with; renaming it afterwards keeps that digest
    // and lets Row tell the two apart.
    auto twin = MakeMaterial({.type = "beat", .title = "Loop"});  // same digest, another row
    twin->set_title(QStringLiteral("Twin"));
    auto flow = MakeMaterial({.type = "flow", .title = "Pat"});
    auto empty = MakeMaterial({.type = "beat", .title = "NoSize", .file_size = 0});
    Dock dock({beat, twin, flow, empty});
    QSignalSpy requests(Bus(), &ModelProvider::SnReqDownloadFileByNet);

    ClickButton(dock.Row("Loop"));
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(1).toString(), MaterialFiles::MainPath(*beat));
    EXPECT_EQ(requests.at(0).at(2).value<NetworkProvider::DOWNLOAD_TYPE>(), NetworkProvider::DOWNLOAD_MATERIAL_AUDIO);
    EXPECT_EQ(requests.at(0).at(3).toString(), beat->md5());
    EXPECT_EQ(dock.Row("Loop")->button()->state(), MaterialItemBtn::kDownloading);
    ClickButton(dock.Row("Loop"));
    EXPECT_EQ(requests.count(), 1) << "a running download ignores presses";

    // 250 of the record's 1000 is a quarter, so the arc is 90 of 360 degrees. The total of 99999
    // in the signal is not used, and the row is found by the digest, as the first argument is
    // empty.
    emit Bus()->SnRepDownloadProgressChangedByNet(QString(), 250, 99999, NetworkProvider::DOWNLOAD_MATERIAL_AUDIO,
                                                  beat->md5());
    EXPECT_EQ(dock.Row("Loop")->button()->arc_angle(), 90) << "measured against the record's size";

    // A record without a size: the arc stays at 0 instead of dividing by zero.
    ClickButton(dock.Row("NoSize"));
    emit Bus()->SnRepDownloadProgressChangedByNet(QString(), 500, 500, NetworkProvider::DOWNLOAD_MATERIAL_AUDIO,
                                                  empty->md5());
    EXPECT_EQ(dock.Row("NoSize")->button()->arc_angle(), 0);

    // The rhythm pattern asks for both files and waits for both.
    ClickButton(dock.Row("Pat"));
    // One request from Loop, one from NoSize and two from Pat make 4: index 2 is the pattern's
    // note file and index 3 its sample.
    ASSERT_EQ(requests.count(), 4);
    EXPECT_EQ(requests.at(2).at(2).value<NetworkProvider::DOWNLOAD_TYPE>(), NetworkProvider::DOWNLOAD_MATERIAL_PATTERN);
    EXPECT_EQ(requests.at(3).at(1).toString(), MaterialFiles::AuditionPath(*flow));
    // The sample answers first and under its own digest. One of the two files is not enough, so
    // the button has to stay in the downloading state until the note file's answer has come too.
    emit Bus()->SnRepDownloadSuccessByNet(QString(), QString(), NetworkProvider::DOWNLOAD_MATERIAL_AUDIO,
                                          flow->sample_md5());
    EXPECT_EQ(dock.Row("Pat")->button()->state(), MaterialItemBtn::kDownloading);
    emit Bus()->SnRepDownloadSuccessByNet(QString(), QString(), NetworkProvider::DOWNLOAD_MATERIAL_PATTERN, flow->md5());
    EXPECT_EQ(dock.Row("Pat")->button()->state(), MaterialItemBtn::kDownloaded);

    // Two rows with one digest answer together.
    emit Bus()->SnRepDownloadSuccessByNet(QString(), QString(), NetworkProvider::DOWNLOAD_MATERIAL_AUDIO, beat->md5());
    // Twin was never pressed and the test wrote no file: the success answer for the shared digest
    // is what changes both rows.
    EXPECT_EQ(dock.Row("Loop")->button()->state(), MaterialItemBtn::kDownloaded);
    EXPECT_EQ(dock.Row("Twin")->button()->state(), MaterialItemBtn::kDownloaded);
}

TEST(MaterialRowTest, FailedDownloadCanBeRetried) {
    MaterialTestEnv env;
    auto flow = MakeMaterial({.type = "flow", .title = "Pat"});
    Dock dock({flow});
    TakeToast();
    QSignalSpy requests(Bus(), &ModelProvider::SnReqDownloadFileByNet);
    MaterialItemBtn* button = dock.Row("Pat")->button();
    ClickButton(dock.Row("Pat"));
    emit Bus()->SnRepDownloadSuccessByNet(QString(), QString(), NetworkProvider::DOWNLOAD_MATERIAL_PATTERN, flow->md5());
    emit Bus()->SnRepDownloadFailByNet(QString(), QStringLiteral("x"), NetworkProvider::DOWNLOAD_MATERIAL_AUDIO,
                                       flow->sample_md5());
    EXPECT_EQ(TakeToast(), QStringLiteral("下载资源失败"));
    EXPECT_EQ(button->state(), MaterialItemBtn::kNotDownloaded);

    ClickButton(dock.Row("Pat"));
    // Two requests per attempt make 4: the retry asks for the main file again although its success
    // had been reported.
    EXPECT_EQ(requests.count(), 4);
    // The first attempt's main file does not count for the second.
    emit Bus()->SnRepDownloadSuccessByNet(QString(), QString(), NetworkProvider::DOWNLOAD_MATERIAL_AUDIO,
                                          flow->sample_md5());
    EXPECT_EQ(button->state(), MaterialItemBtn::kDownloading);
}

TEST(MaterialLibTest, ALogoutLeavesNoRowOfThePreviousAccount) {
    MaterialTestEnv env;
    auto beat = MakeMaterial({.type = "beat", .title = "mine", .bpm = 90});
    WriteDownloaded(*beat);
    Dock dock({beat, MakeMaterial({.type = "flow", .title = "pattern", .bpm = 95})});
    dock.player->duration = 2000;
    // The material is downloaded, so this press starts a preview. Its calls are cleared next, so
    // what is recorded later comes from the logout alone.
    ClickButton(dock.Row("mine"));
    dock.player->calls.clear();

    emit HomeModuleService::GetInstance()->SnUserEventLogoutByHomeService();
    EXPECT_EQ(dock.player->calls, QStringList{"stop"});
    EXPECT_TRUE(dock.Titles(dock.view->beat_list()).isEmpty());
    EXPECT_TRUE(dock.Titles(dock.view->flow_list()).isEmpty());
    // An empty answer leaves the header and the note, which makes 2; after a logout the note goes
    // too, so just the header is left.
    EXPECT_EQ(dock.view->beat_list()->count(), 1) << "the header stays";
    EXPECT_EQ(dock.view->flow_list()->count(), 1);

    emit Bus()->SnRepMaterialDataSuccessByNet({MakeMaterial({.type = "beat", .title = "theirs", .bpm = 80})});
    // No wait is needed: the new material has no file on disk, so there is nothing to hash and its
    // row is there as soon as the signal returns.
    EXPECT_EQ(dock.Titles(dock.view->beat_list()), QStringList{"theirs"});
}

// Used to hash every downloaded file on the GUI thread before the dock showed anything.
TEST(MaterialLibTest, DownloadedFilesAreCheckedOffTheGuiThreadBeforeTheirRowsCome) {
    MaterialTestEnv env;
    auto kept = MakeMaterial({.type = "beat", .title = "kept", .bpm = 90});
    WriteDownloaded(*kept);
    auto fresh = MakeMaterial({.type = "beat", .title = "fresh", .bpm = 100});
    auto player = new FakePreviewPlayer();
    // Not built through Dock, whose constructor waits for the rows and would skip over the state
    // in between that is checked here.
    MaterialLibWidget view(nullptr, player);
    view.InitView();
    view.InitData();

    emit Bus()->SnRepMaterialDataSuccessByNet({kept, fresh});
    // Right after the signal one list is waiting, and it is held back as a whole: fresh has no
    // file to hash, yet its row does not come ahead of the one for kept.
    EXPECT_EQ(view.lists_waiting(), 1);
    EXPECT_TRUE(view.Rows(view.beat_list()).isEmpty()) << "nothing hashed on this thread";
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.lists_waiting() == 0; }, 10000));
    const QList<MaterialDataItem*> rows = view.Rows(view.beat_list());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0)->button()->state(), MaterialItemBtn::kDownloaded);
    EXPECT_NE(rows.at(1)->button()->state(), MaterialItemBtn::kDownloaded);
}

TEST(MaterialPreviewTest, OnePreviewAtATimeWithSeekOnTheStrip) {
    MaterialTestEnv env;
    auto a = MakeMaterial({.type = "beat", .title = "A", .bpm = 90});
    auto b = MakeMaterial({.type = "beat", .title = "B", .bpm = 100});
    auto pat = MakeMaterial({.type = "flow", .title = "Pat", .bpm = 95});
    for (const auto& m : {a, b, pat}) {
        WriteDownloaded(*m);
    }
    Dock dock({a, b, pat});
    FakePreviewPlayer* player = dock.player;
    player->duration = 2000;
    MaterialDataItem* row_a = dock.Row("A");
    MaterialDataItem* row_b = dock.Row("B");

    ClickButton(row_a);
    EXPECT_EQ(row_a->button()->state(), MaterialItemBtn::kPreviewing);
    EXPECT_TRUE(row_a->progress()->active());
    player->MoveTo(500);
    EXPECT_FLOAT_EQ(row_a->progress()->ratio(), 0.25F);

    ClickButton(row_b);
    EXPECT_EQ(row_a->button()->state(), MaterialItemBtn::kDownloaded);
    EXPECT_FALSE(row_a->progress()->active());
    EXPECT_EQ(row_b->button()->state(), MaterialItemBtn::kPreviewing);
    EXPECT_EQ(player->calls, (QStringList{"source " + QUrl::fromLocalFile(MaterialFiles::MainPath(*a)).toString(), "play",
                                          "source " + QUrl::fromLocalFile(MaterialFiles::MainPath(*b)).toString(),
                                          "play"}));

    // End of the file: the row looks downloaded again and stays the current row.
    player->calls.clear();
    player->Finish();
    EXPECT_EQ(row_b->button()->state(), MaterialItemBtn::kDownloaded);
    EXPECT_EQ(dock.view->current_row(), row_b);
    // A press on any row's strip seeks the stopped player without starting it.
    QTest::mousePress(row_a->progress(), Qt::LeftButton, {}, QPoint(row_a->progress()->width() / 2, 4));
    ASSERT_EQ(player->calls.size(), 1);
    ASSERT_TRUE(player->calls.first().startsWith(QStringLiteral("seek ")));
    const int seek = player->calls.first().mid(5).toInt();
    // Half of an odd width is rounded down: pixel 50 of 101 would give about 990, so the seek may
    // fall a little short of 1000 but not go beyond it.
    EXPECT_GE(seek, 950);  // about half of 2000: the press was in the strip's middle
    EXPECT_LE(seek, 1000);

    // The rhythm pattern previews its audition sample; a second press stops it.
    player->calls.clear();
    ClickButton(dock.Row("Pat"));
    EXPECT_EQ(player->calls.first(), "source " + QUrl::fromLocalFile(MaterialFiles::AuditionPath(*pat)).toString());
    ClickButton(dock.Row("Pat"));
    EXPECT_EQ(player->calls.last(), QStringLiteral("stop"));
    EXPECT_EQ(dock.Row("Pat")->button()->state(), MaterialItemBtn::kDownloaded);
}

TEST(MaterialPreviewTest, OneRowOfBothListsIsSelected) {
    MaterialTestEnv env;
    Dock dock({MakeMaterial({.type = "beat", .title = "A"}), MakeMaterial({.type = "flow", .title = "F"})});
    QTest::mousePress(dock.Row("A"), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_TRUE(dock.Row("A")->selected());
    EXPECT_TRUE(dock.Row("A")->button()->highlight());
    // F sits in the other list, so its press has to reach A's row through the dock, which keeps a
    // single selected_row for both lists.
    QTest::mousePress(dock.Row("F"), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_FALSE(dock.Row("A")->selected());
    EXPECT_TRUE(dock.Row("F")->selected());
    EXPECT_EQ(dock.view->selected_row(), dock.Row("F"));
}

TEST(MaterialPresenterTest, AnswersAfterTheDockIsGoneReachNothing) {
    MaterialTestEnv env;
    {
        // The inner scope ends the dock before the signals are sent. Its list was empty, so a row
        // found later can only stem from them.
        Dock dock({});
    }
    TakeToast();
    // Would touch the destroyed view if the presenter outlived it.
    emit Bus()->SnRepMaterialDataSuccessByNet({MakeMaterial({.title = "late"})});
    emit Bus()->SnRepMaterialDataFailByNet(QStringLiteral("late"));
    // allWidgets also lists widgets that have no parent or were never shown, so a row built by a
    // leftover presenter would be found wherever it hangs.
    for (QWidget* widget : QApplication::allWidgets()) {
        EXPECT_EQ(qobject_cast<MaterialDataItem*>(widget), nullptr) << "a row was built after the dock went";
    }
    EXPECT_EQ(TakeToast(), QString());
}

// Renders the button in a state and reports whether (x, y) is drawn in red or gray.
struct ButtonLook {
    // Starts fully transparent, so a pixel the button does not paint has alpha 0 and counts as
    // neither red nor gray.
    QImage image;
    explicit ButtonLook(MaterialItemBtn* button) : image(18, 18, QImage::Format_ARGB32) {
        image.fill(Qt::transparent);
        // Without the row's background, so the antialiased edges keep their colour.
        button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // The image format is not premultiplied, so a partly covered edge pixel keeps its hue and
    // shows the coverage in its alpha. An alpha above 60 lets such pixels count and leaves out the
    // faintest ones.
    bool Red(int x, int y) const {
        const QColor c = image.pixelColor(x, y);
        return c.alpha() > 60 && c.red() > 180 && c.green() < 120;
    }
    bool Gray(int x, int y) const {
        const QColor c = image.pixelColor(x, y);
        return c.alpha() > 60 && qAbs(c.red() - c.green()) < 20 && c.red() < 160;
    }
    int RedCount(QRect area) const {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                n += Red(x, y) ? 1 : 0;
            }
        }
        return n;
    }
};

TEST(MaterialButtonLookTest, FourStatesDrawTheirGlyphs) {
    MaterialTestEnv env;
    auto m = MakeMaterial({.type = "beat", .title = "A", .file_size = 100});
    Dock dock({m});
    MaterialItemBtn* button = dock.Row("A")->button();

    button->SetState(MaterialItemBtn::kNotDownloaded);
    button->SetHighlight(false);
    const ButtonLook idle(button);
    EXPECT_TRUE(idle.Gray(9, 11)) << "arrow shaft";
    EXPECT_EQ(idle.RedCount(QRect(0, 0, 18, 18)), 0);
    button->SetHighlight(true);
    const ButtonLook hovered(button);
    EXPECT_TRUE(hovered.Red(9, 11) || hovered.Red(8, 11));

    button->SetState(MaterialItemBtn::kDownloading);
    // 50 of the record's 100 is half, an arc of 180 degrees; the total of 0 in the signal is not
    // used.
    emit Bus()->SnRepDownloadProgressChangedByNet(QString(), 50, 0, NetworkProvider::DOWNLOAD_MATERIAL_AUDIO, m->md5());
    const ButtonLook half(button);
    // Columns 10 to 17 have to hold the arc and columns 0 to 7 have to be free of it. Columns 8
    // and 9 are left out, because the ends of a half circle lie on the centre line and may spill
    // over it.
    EXPECT_GT(half.RedCount(QRect(10, 0, 8, 18)), 8) << "the arc runs clockwise from the top";
    EXPECT_EQ(half.RedCount(QRect(0, 0, 8, 18)), 0);

    button->SetState(MaterialItemBtn::kDownloaded);
    const ButtonLook play(button);
    EXPECT_TRUE(play.Red(7, 9) || play.Red(6, 9)) << "triangle's left edge";
    EXPECT_FALSE(play.Red(11, 7)) << "no bar";

    button->SetState(MaterialItemBtn::kPreviewing);
    const ButtonLook pause(button);
    EXPECT_TRUE(pause.Red(11, 8) || pause.Red(10, 8)) << "right bar";
    EXPECT_FALSE(pause.Red(7, 5) || pause.Red(6, 5)) << "the bars start lower than the triangle";
}

// A downloaded material whose file became a FIFO, a link to one, a device or a folder: the
// preview handed any path to the player. It is refused with its reason and the player gets nothing.
class MaterialPreviewRefusalTest : public ::testing::TestWithParam<testing::NonRegularCase> {};

TEST_P(MaterialPreviewRefusalTest, OnlyARegularFileIsPreviewed) {
    MaterialTestEnv env;
    auto a = MakeMaterial({.type = "beat", .title = "A", .bpm = 90});
    WriteDownloaded(*a);
    Dock dock({a});
    MaterialDataItem* row = dock.Row("A");
    ASSERT_NE(row, nullptr);
    // The regular file has to be accepted first, so that the row offers a preview. It is swapped
    // only afterwards, and the press then meets something else at the same path.
    ASSERT_EQ(row->button()->state(), MaterialItemBtn::kDownloaded);
    const QString path = MaterialFiles::MainPath(*a);
    ASSERT_TRUE(testing::MakeNonRegular(GetParam().kind, path));
    // Has to stand before the press to notice a reader. Opening a FIFO for reading can block until
    // a writer comes, so where one is behind the path, ReaderSeen staying false shows that the
    // refusal came without opening it.
    const testing::FifoReaderWatch watch(testing::FifoBehind(GetParam().kind, path));

    ClickButton(row);
    EXPECT_EQ(TakeToast(), QStringLiteral("无法试听：“%1”不是普通文件（管道、设备或文件夹）").arg(QFileInfo(path).fileName()));
    EXPECT_TRUE(dock.player->calls.isEmpty()) << dock.player->calls.join(", ").toStdString();
    EXPECT_EQ(row->button()->state(), MaterialItemBtn::kDownloaded);
    EXPECT_FALSE(watch.ReaderSeen());
}

// Each kind becomes a test of its own. The case's name ends the test's name, and GoogleTest takes
// only letters, digits and underscores there and wants no name twice.
INSTANTIATE_TEST_SUITE_P(Kinds, MaterialPreviewRefusalTest, ::testing::ValuesIn(testing::kNonRegularCases),
                         [](const auto& info) { return std::string(info.param.name); });


}  // namespace
}  // namespace zerlin
