// The two notices before an audio export and the export's progress window, on their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <utility>

#include "common/app_constants.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "util/singleton.h"
#include "view/dialog/export_audio_progress_dialog.h"
#include "view/dialog/export_notice_dialogs.h"
#include "view/widget/zl_toast.h"

namespace zerlin::test {
namespace {

/// Records the pages (or, for "file", the folders) the program hands to the system.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Installs a process-wide Qt handler for one scheme, so a matching QDesktopServices::openUrl()
    // call lands in this object and no real browser or file manager starts. Create it before the
    // click that opens something.
    explicit UrlRecorder(QString scheme = QStringLiteral("https")) : scheme_(std::move(scheme)) {
        // Qt finds the receiver by the string "Open", so Open must remain a slot with that exact
        // name and a QUrl parameter.
        QDesktopServices::setUrlHandler(scheme_, this, "Open");
    }
    // The handler must go with the object, or Qt would keep a pointer to a destroyed receiver.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(scheme_); }
    QList<QUrl> opened;

private:
    QString scheme_;

public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

class ExportNoticesTest : public ::testing::Test {
protected:
    // The toast is shared by the whole process; destroying it keeps its text from reaching the
    // next test.
    void TearDown() override { Singleton<ZLToast>::DestroyInstance(); }
};

TEST_F(ExportNoticesTest, HintAnswersOneForTheLabelAndZeroOtherwise) {
    struct Case {
        const char* name;
        const char* button;  // null: Escape
        int result;
    };
    for (const Case& c : {Case{"keep the label", "btn_2", 1}, Case{"without label", "btn_1", 0},
                          Case{"escape", nullptr, 0}}) {
        SCOPED_TRACE(c.name);
        ExportHintDialog hint(nullptr);
        hint.show();
        // A QDialog result starts at 0, which is also the expected answer in two of the cases.
        // Starting from -1 means a 0 must really have been set.
        hint.setResult(-1);
        if (c.button != nullptr) {
            hint.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        } else {
            QTest::keyClick(&hint, Qt::Key_Escape);
        }
        EXPECT_EQ(hint.result(), c.result);
        EXPECT_FALSE(hint.isVisible());
    }
}

TEST_F(ExportNoticesTest, StatementNeedsTheTickBeforeItAgreesAndOpensThePage) {
    UrlRecorder browser;
    ExportNoTagDialog statement(nullptr);
    statement.show();
    // -1 is neither answer, so the check after the unticked click can tell "still undecided" from
    // "cancelled".
    statement.setResult(-1);
    auto* box = statement.findChild<QCheckBox*>(QStringLiteral("checkBox"));
    auto* agree = statement.findChild<QPushButton*>(QStringLiteral("btn_3"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(agree, nullptr);
    EXPECT_FALSE(box->isChecked());

    // Unticked: a toast, and the statement stays.
    const QString grey = agree->styleSheet();
    agree->click();
    EXPECT_TRUE(statement.isVisible());
    EXPECT_EQ(statement.result(), -1);
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("请阅读并勾选责任声明"));

    // The tick only recolours the button; it stays enabled either way.
    box->setChecked(true);
    // Compared with the style saved before the tick, so the test does not depend on the exact
    // colours.
    EXPECT_NE(agree->styleSheet(), grey);
    box->setChecked(false);
    EXPECT_EQ(agree->styleSheet(), grey);
    EXPECT_TRUE(agree->isEnabled());

    // The box is unticked at this point: reading the page needs no tick and does not answer the
    // statement.
    statement.findChild<QPushButton*>(QStringLiteral("btn_1"))->click();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.front(), QUrl(QString::fromLatin1(kUnlabelledExportNoticeUrl)));
    EXPECT_TRUE(statement.isVisible());

    box->setChecked(true);
    agree->click();
    EXPECT_EQ(statement.result(), 1);
    EXPECT_FALSE(statement.isVisible());
}

TEST_F(ExportNoticesTest, StatementCancelAndEscapeGoBack) {
    for (const bool escape : {false, true}) {
        ExportNoTagDialog statement(nullptr);
        statement.show();
        // Ticked in both passes, so going back has to give 0 even when the statement could have
        // been agreed to.
        statement.findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
        if (escape) {
            QTest::keyClick(&statement, Qt::Key_Escape);
        } else {
            statement.findChild<QPushButton*>(QStringLiteral("btn_2"))->click();
        }
        EXPECT_EQ(statement.result(), 0) << escape;
    }
}

// The expected texts below give the stage numbers passed to SetState: 0 prepares, 1 exports with a
// percentage, 2 has failed, 3 writes the file. ShowDone ends the run separately.
class ProgressWindowTest : public ::testing::Test {
protected:
    // Looked up by object name at each call, so renaming the label in the dialog breaks these
    // tests.
    QString Text() const { return progress->findChild<QLabel*>(QStringLiteral("tips_content_label"))->text(); }
    QLabel* CancelLabel() const { return progress->findChild<QLabel*>(QStringLiteral("shut_down_label")); }

    // Declared before progress because members are initialised in order and the window takes this
    // widget as its parent. The parent deletes the window, so the fixture does not; a window
    // deleted earlier removes itself from its parent.
    QWidget owner;
    ExportAudioProgressDialog* progress = new ExportAudioProgressDialog(&owner);
};

TEST_F(ProgressWindowTest, StagesShowTheirTextAndOnlyTheWritingStageHidesCancel) {
    EXPECT_FALSE(progress->isVisible());
    progress->SetState(0);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(Text(), QStringLiteral("正在准备导出......"));
    EXPECT_TRUE(CancelLabel()->isVisible());
    progress->SetProgress(99);
    EXPECT_EQ(Text(), QStringLiteral("正在导出（99%）"));
    // No reason has been set, so the general failure text appears; with one set, the reason
    // follows the colon instead.
    progress->SetState(2);
    EXPECT_EQ(Text(), QStringLiteral("导出失败，请重新尝试"));
    // A new attempt shows the last percentage until its first update.
    progress->SetState(1);
    EXPECT_EQ(Text(), QStringLiteral("正在导出（99%）"));
    progress->SetState(3);
    EXPECT_EQ(Text(), QStringLiteral("导出完成，文件写入中……请稍等"));
    EXPECT_FALSE(CancelLabel()->isVisible());
}

// A failure used to stay a window-modal bar with a useless "取消" and a small close button:
// nothing behind it took a click until that button was found.
TEST_F(ProgressWindowTest, AFailureSaysWhyBlocksNothingAndTheNextAttemptBlocksAgain) {
    owner.show();
    progress->SetState(1);
    EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
    EXPECT_EQ(QApplication::activeModalWidget(), progress);

    // The reason goes in before stage 2, and the text is read after both calls.
    progress->SetFailureReason(QStringLiteral("磁盘空间不足"));
    progress->SetState(2);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(Text(), QStringLiteral("导出失败：磁盘空间不足"));
    EXPECT_EQ(progress->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    auto* ok = progress->findChild<QPushButton*>(QStringLiteral("ok_bt"));
    EXPECT_TRUE(ok->isVisible());
    EXPECT_FALSE(CancelLabel()->isVisible());
    EXPECT_FALSE(progress->findChild<QPushButton*>(QStringLiteral("close_bt"))->isVisible());
    ok->click();
    EXPECT_FALSE(progress->isVisible());

    // The same window is reused after its failure was dismissed. It has to become modal again,
    // bring Cancel back and drop the OK button.
    progress->open();
    progress->SetState(0);
    EXPECT_EQ(QApplication::activeModalWidget(), progress);
    EXPECT_FALSE(ok->isVisible());
    EXPECT_TRUE(CancelLabel()->isVisible());
}

// A finished export closed every window without a word. The end says so with the file's name
// (or how many files), blocks nothing, and offers the folder.
TEST_F(ProgressWindowTest, TheEndNamesTheFileAndOpensItsFolder) {
    owner.show();
    progress->SetState(3);
    EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
    progress->ShowDone({QStringLiteral("歌.mp3")}, QStringLiteral("/tmp/导出"));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(Text(), QStringLiteral("导出完成：歌.mp3"));
    EXPECT_EQ(progress->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(CancelLabel()->isVisible());
    auto* open = progress->findChild<QPushButton*>(QStringLiteral("open_folder_bt"));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible());
    EXPECT_EQ(open->text(), QStringLiteral("打开文件夹"));
    // The picture: the whole message fits, the name and the button side by side.
    QImage image(progress->size(), QImage::Format_ARGB32);
    // Starting from black, with lightness 0, means bright pixels counted later were painted by
    // render().
    image.fill(Qt::black);
    progress->render(&image);
    zerlin::test::KeepTestPicture(image, QStringLiteral("export_done.png"));
    auto* label = progress->findChild<QLabel*>(QStringLiteral("tips_content_label"));
    // Maps the label into window coordinates, which match the picture's pixels because render()
    // draws the window from its top left corner.
    const QRect text(label->mapTo(progress, QPoint(0, 0)), label->size());
    EXPECT_GE(text.width(), label->sizeHint().width()) << "not cut";
    // QRect::right() is the last column inside the rectangle: a label at x 20 with width 100 ends
    // at 119, so a button starting at 120 passes and one at 110 fails.
    EXPECT_LE(text.right(), open->mapTo(progress, QPoint(0, 0)).x());
    int light = 0;
    for (int y = text.top(); y <= text.bottom(); ++y) {
        for (int x = text.left(); x <= text.right(); ++x) {
            // Lightness runs from 0 to 255, so white text counts and a dark background does not.
            // More than 30 such pixels are needed, which a blank dark label would not reach.
            light += QColor(image.pixel(x, y)).lightness() > 150 ? 1 : 0;
        }
    }
    EXPECT_GT(light, 30) << "the name is drawn";
    // Later progress reports of that run change nothing.
    progress->SetProgress(100);
    // A late 100 must not replace the file name with a percentage text.
    EXPECT_EQ(Text(), QStringLiteral("导出完成：歌.mp3"));

    // QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching the raw pointer.
    QPointer<ExportAudioProgressDialog> alive(progress);
    UrlRecorder files(QStringLiteral("file"));
    open->click();
    ASSERT_EQ(files.opened.size(), 1);
    EXPECT_EQ(files.opened.front().toLocalFile(), QStringLiteral("/tmp/导出"));
    // No event loop runs here, so the pending deferred deletion is delivered by hand. From here on
    // progress, label and open dangle and must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "closed, and gone with its close";

    // A fresh window is needed because the first is gone. Two names produce the count "2 个文件" in
    // place of a file name.
    auto* several = new ExportAudioProgressDialog(&owner);
    several->ShowDone({QStringLiteral("#1_歌_主唱.mp3"), QStringLiteral("#3_歌_b.mp3")}, QStringLiteral("/tmp"));
    EXPECT_EQ(several->findChild<QLabel*>(QStringLiteral("tips_content_label"))->text(),
              QStringLiteral("导出完成：2 个文件"));
    QPointer<ExportAudioProgressDialog> second(several);
    // After ShowDone, closing destroys the window, while closing during an export merely hides it.
    several->findChild<QPushButton*>(QStringLiteral("close_bt"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}

TEST_F(ProgressWindowTest, CloseOnlyHidesAndTheNextUpdateShowsItAgain) {
    progress->SetState(1);
    const QPoint where = progress->pos();
    progress->findChild<QPushButton*>(QStringLiteral("close_bt"))->click();
    EXPECT_FALSE(progress->isVisible());
    // A progress update alone brings the hidden window back, at its old position and with the new
    // percentage.
    progress->SetProgress(40);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->pos(), where);
    EXPECT_EQ(Text(), QStringLiteral("正在导出（40%）"));
}

TEST_F(ProgressWindowTest, CancelInterruptsRenderingAndKeepsTheWindowHiddenUntilTheNextAttempt) {
    // Created before the press, since the spy records only signals emitted after it is attached.
    QSignalSpy requests(ModelProvider::GetInstance(), &ModelProvider::SnReqRenderingByWorkRendering);
    progress->SetState(0);
    // The cancel control is a label and reacts to the press itself; no release is sent.
    QTest::mousePress(CancelLabel(), Qt::LeftButton);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(progress->cancelled());
    // Stops the test here if nothing was emitted, because front() on an empty list is invalid.
    ASSERT_EQ(requests.count(), 1);
    const auto request = requests.front().at(0).value<WorkRenderingRequestEvent>();
    EXPECT_EQ(request.type(), WorkRenderingRequestEvent::kInterrupt);
    // A missing key would convert to 0, so 1 also shows that the code was put into the request.
    EXPECT_EQ(request.params().value(WorkRenderingRequestEvent::kErrorCode).toInt(), 1);
    // Stages still arriving from the cancelled run must not bring the window back, not even
    // failure or writing.
    for (int state : {1, 2, 3}) {
        progress->SetState(state);
        EXPECT_FALSE(progress->isVisible()) << state;
    }
    progress->SetProgress(50);
    EXPECT_FALSE(progress->isVisible());
    // Stage 0 marks a new attempt and clears the cancelled flag; stage 1 in the loop above did
    // not.
    progress->SetState(0);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(progress->cancelled());
}

}  // namespace
}  // namespace zerlin::test

#include "export_notices_test.moc"
#include "support/test_pictures.h"
