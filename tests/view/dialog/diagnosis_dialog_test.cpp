// The network diagnosis window: its three painted views, driven by clicks and painted frames,
// rendered into images. The diagnosis it starts pings a fake program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>

#include "center/diagnosis_center.h"
#include "view/dialog/diagnosis_dialog.h"

namespace {

using zerlin::DiagnosisCenter;
using zerlin::DiagnosisDialog;

const QColor kBackground(0x24, 0x28, 0x2C);
const QColor kRed(0xFF, 0x3A, 0x3A);
const QColor kGrey(0x66, 0x66, 0x66);

QImage Render(DiagnosisDialog& dialog) {
    QImage image(dialog.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    dialog.render(&image);
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("artifacts"));
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(QStringLiteral("diagnosis_view_%1.png").arg(dialog.view())));
    return image;
}

bool Near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) <= 12 && qAbs(a.green() - b.green()) <= 12 && qAbs(a.blue() - b.blue()) <= 12;
}

int BrightPixels(const QImage& image, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            count += image.pixelColor(x, y).lightness() > 200 ? 1 : 0;
        }
    }
    return count;
}

// The release alone, delivered at once: no event loop turns, so no paint comes in between.
void Click(DiagnosisDialog& dialog, QPoint at) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), dialog.mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &release);
}

class DiagnosisDialogTest : public ::testing::Test {
protected:
    DiagnosisDialogTest() {
        const QString path = dir_.filePath(QStringLiteral("ping"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho pong\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        center_ = std::make_unique<DiagnosisCenter>(
            nullptr, DiagnosisCenter::Options{{}, path, 0, [this](const QString&, const QString&) { ++reports_; }});
    }

    QTemporaryDir dir_;
    std::atomic<int> reports_{0};
    std::unique_ptr<DiagnosisCenter> center_;
};

TEST_F(DiagnosisDialogTest, StartShowsTheAnimationAndAHundredFramesLaterTheResult) {
    QPointer<DiagnosisDialog> dialog = new DiagnosisDialog(nullptr, center_.get());
    EXPECT_EQ(dialog->size(), QSize(360, 180));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("网络诊断"));
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    dialog->show();

    QImage initial = Render(*dialog);
    EXPECT_TRUE(Near(initial.pixelColor(5, 5), kBackground));
    EXPECT_TRUE(Near(initial.pixelColor(265, 145), kRed));   // the start button, left of its text
    EXPECT_GT(BrightPixels(initial, QRect(276, 136, 48, 18)), 0);  // "开始诊断"
    EXPECT_GT(BrightPixels(initial, QRect(0, 60, 360, 40)), 0);    // the hint

    // Outside the start button nothing happens.
    for (const QPoint at : {QPoint(255, 145), QPoint(300, 125), QPoint(180, 80)}) {
        Click(*dialog, at);
        EXPECT_EQ(dialog->view(), DiagnosisDialog::kInitial);
    }
    EXPECT_EQ(reports_.load(), 0);

    Click(*dialog, QPoint(300, 145));
    EXPECT_EQ(dialog->view(), DiagnosisDialog::kDiagnosing);
    EXPECT_TRUE(dialog->timer()->isActive());
    EXPECT_EQ(dialog->timer()->interval(), 50);

    QImage first = Render(*dialog);
    EXPECT_EQ(dialog->frame_count(), 1);
    EXPECT_TRUE(Near(first.pixelColor(265, 145), kBackground));  // no button any more
    EXPECT_TRUE(Near(first.pixelColor(160, 120), kGrey));        // the ring, left
    EXPECT_TRUE(Near(first.pixelColor(196, 108), Qt::white));    // the arc of frame 0, from 0 to 72 degrees
    EXPECT_GT(BrightPixels(first, QRect(150, 58, 60, 20)), 0);   // "诊断中"

    // Clicks during the animation do nothing, also on the start button.
    Click(*dialog, QPoint(300, 145));
    Click(*dialog, QPoint(20, 20));
    EXPECT_EQ(dialog->view(), DiagnosisDialog::kDiagnosing);

    QImage fifth;
    for (int frame = 1; frame < DiagnosisDialog::kAnimationFrames; ++frame) {
        QImage image = Render(*dialog);
        if (frame == 5) {
            fifth = image;  // frame 5 turns the arc by 180 degrees
        }
    }
    EXPECT_TRUE(Near(fifth.pixelColor(164, 132), Qt::white));
    EXPECT_TRUE(Near(fifth.pixelColor(196, 108), kGrey));
    EXPECT_EQ(dialog->view(), DiagnosisDialog::kResult);

    QImage result = Render(*dialog);
    EXPECT_FALSE(dialog->timer()->isActive());
    EXPECT_TRUE(Near(result.pixelColor(265, 145), kRed));        // "知道了"
    EXPECT_TRUE(Near(result.pixelColor(25, 107), QColor(0x8A, 0x8F, 0x96)));  // the tip icon's disc
    EXPECT_GT(BrightPixels(result, QRect(40, 46, 80, 16)), 0);   // "诊断结果："
    EXPECT_GT(BrightPixels(result, QRect(40, 70, 280, 30)), 0);  // the result text
    EXPECT_GT(BrightPixels(result, QRect(40, 100, 300, 20)), 0); // the feedback tip

    // The diagnosis itself ran once, whatever the dialog showed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return reports_.load() == 1; }, 10000));

    Click(*dialog, QPoint(200, 145));
    EXPECT_TRUE(dialog->isVisible());
    Click(*dialog, QPoint(300, 145));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
}

TEST_F(DiagnosisDialogTest, TheTimerDrivesTheAnimationAndClosingDuringItDeletesTheDialog) {
    QPointer<DiagnosisDialog> dialog = new DiagnosisDialog(nullptr, center_.get());
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    Click(*dialog, QPoint(300, 145));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->frame_count() >= 3; }, 5000));
    EXPECT_EQ(dialog->view(), DiagnosisDialog::kDiagnosing);
    dialog->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
    // The diagnosis already started goes on.
    ASSERT_TRUE(QTest::qWaitFor([this] { return reports_.load() == 1; }, 10000));
}

}  // namespace
