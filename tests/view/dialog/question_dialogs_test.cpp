/*
 * Checks how the question dialogs end: the result code of each answer, the self-deletion after
 * closing, and the signal that carries edited text. One parameterised test takes a factory, an
 * answering action and the expected code, so a further answer needs just one more row in the
 * table. The dialogs are opened without a nested event loop, so the test delivers the posted
 * deletion itself before it checks that the dialog is gone. The remaining tests cover line breaks
 * and pasting in the text editor, long text, and the absence of a default button.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <functional>
#include <memory>

#include "view/dialog/common_confirm_dialog.h"
#include "view/dialog/op_edit_dialog.h"
#include "view/dialog/op_sel_dialog.h"
#include "view/dialog/save_tips_dialog.h"

namespace zerlin::test {
namespace {

// Sends a real mouse press and release to the button. The assertion leaves just this helper, so
// after a missing button the caller goes on and fails on its own checks.
void Click(QDialog* dialog, const char* button) {
    auto* target = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(target, nullptr) << button;
    QTest::mouseClick(target, Qt::LeftButton);
}

void PressEscape(QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }

// The name becomes part of the test's name, so it must be unique in the table and made of letters
// and digits. The dialog comes from a factory because the table is built when tests are
// registered, while a widget needs a running QApplication.
struct AnswerCase {
    const char* name;
    std::function<QDialog*()> make;
    std::function<void(QDialog*)> answer;
    int expected;
};

class DialogAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// Each answer gives its result code, and the dialog deletes itself once closed.
TEST_P(DialogAnswerTest, GivesResultCodeAndDeletesItself) {
    const AnswerCase& c = GetParam();
    QDialog* dialog = c.make();
    // Watches the dialog without owning it, since a plain pointer could not tell whether the
    // deletion has happened.
    QPointer<QDialog> alive(dialog);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->open();
    c.answer(dialog);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), c.expected);
    // Closing merely posts the deletion, and open() returns at once without running a loop, so the
    // event is delivered here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

QDialog* MakeSaveTips() { return new SaveTipsDialog(nullptr); }
QDialog* MakeConfirm() { return new CommonConfirmDialog(nullptr); }
QDialog* MakeSel() { return new OpSelDialog(QStringLiteral("恢复工程文件"), QStringLiteral("q"), nullptr); }
QDialog* MakeEdit() { return new OpEditDialog(nullptr); }

// The lambda keeps the pointer and not a copy of the text, so the argument must outlive it; string
// literals do.
auto ClickOn(const char* button) {
    return [button](QDialog* d) { Click(d, button); };
}

// The save question has three outcomes: 1 saves, 0 goes on without saving and -1 cancels. The
// others have two, and there Escape gives the same 0 as the cancel button.
INSTANTIATE_TEST_SUITE_P(
    Answers, DialogAnswerTest,
    ::testing::Values(AnswerCase{"SaveSaves", MakeSaveTips, ClickOn("save_bt"), 1},
                      AnswerCase{"SaveNotSave", MakeSaveTips, ClickOn("not_save_bt"), 0},
                      // Escape goes on without saving, it does not abandon the action.
                      AnswerCase{"SaveEscape", MakeSaveTips, PressEscape, 0},
                      AnswerCase{"SaveCancel", MakeSaveTips, ClickOn("cancel_bt"), -1},
                      AnswerCase{"ConfirmPost", MakeConfirm, ClickOn("post_bt"), 1},
                      AnswerCase{"ConfirmCancel", MakeConfirm, ClickOn("cancel_bt"), 0},
                      AnswerCase{"ConfirmEscape", MakeConfirm, PressEscape, 0},
                      AnswerCase{"SelConfirm", MakeSel, ClickOn("confirm_bt"), 1},
                      AnswerCase{"SelCancel", MakeSel, ClickOn("cancel_bt"), 0},
                      AnswerCase{"SelEscape", MakeSel, PressEscape, 0},
                      AnswerCase{"EditConfirm", MakeEdit, ClickOn("confirm_bt"), 1},
                      AnswerCase{"EditCancel", MakeEdit, ClickOn("cancel_bt"), 0},
                      AnswerCase{"EditEscape", MakeEdit, PressEscape, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Return must add a line to the text, never press a button of the dialog.
TEST(OpEditDialogTest, ConfirmEmitsPlainTextWithLineBreaks) {
    auto* dialog = new OpEditDialog(nullptr);
    QSignalSpy confirmed(dialog, &OpEditDialog::ConfirmContent);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->SetContent(QStringLiteral("old"));
    dialog->open();
    auto* edit = dialog->findChild<QTextEdit*>(QStringLiteral("content_line_edit"));
    ASSERT_NE(edit, nullptr);
    // SetContent selects everything, so typing replaces the old text.
    QTest::keyClicks(edit, QStringLiteral("la"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("-"));
    EXPECT_EQ(finished.count(), 0);
    Click(dialog, "confirm_bt");
    ASSERT_EQ(confirmed.count(), 1);
    EXPECT_EQ(confirmed.at(0).at(0).toString(), QStringLiteral("la\n-"));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
}

TEST(OpEditDialogTest, PastedRichTextArrivesWithoutFormatting) {
    auto* dialog = new OpEditDialog(nullptr);
    QSignalSpy confirmed(dialog, &OpEditDialog::ConfirmContent);
    // Starts from an empty text, so the signal at the end carries the pasted part and nothing
    // else.
    dialog->SetContent(QString());
    dialog->open();
    auto* edit = dialog->findChild<QTextEdit*>(QStringLiteral("content_line_edit"));
    ASSERT_NE(edit, nullptr);
    auto* mime = new QMimeData;
    // The clipboard offers the same words as HTML and as plain text, so an editor that accepted
    // rich text would take over the bold formatting.
    mime->setHtml(QStringLiteral("<b>bold</b> <i>x</i>"));
    mime->setText(QStringLiteral("bold x"));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
    edit->paste();
    QTextCursor cursor(edit->document());
    // A cursor's format is that of the character before it. Position 2 therefore looks at the "o"
    // of "bold", which the HTML marks as bold.
    cursor.setPosition(2);
    EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
    dialog->confirm();
    ASSERT_EQ(confirmed.count(), 1);
    EXPECT_EQ(confirmed.at(0).at(0).toString(), QStringLiteral("bold x"));
}

TEST(OpEditDialogTest, CancelAndEscapeEmitNothing) {
    // The lambda and the plain function have different types, so both are wrapped in std::function
    // to fit into one list.
    for (auto answer : {std::function<void(QDialog*)>(ClickOn("cancel_bt")),
                        std::function<void(QDialog*)>(PressEscape)}) {
        auto* dialog = new OpEditDialog(nullptr);
        QSignalSpy confirmed(dialog, &OpEditDialog::ConfirmContent);
        dialog->SetContent(QStringLiteral("keep"));
        dialog->open();
        answer(dialog);
        EXPECT_EQ(confirmed.count(), 0);
    }
}

TEST(OpSelDialogTest, ShowsCallersTitleAndWrapsLongText) {
    // Three hundred full-width characters cannot fit on one line within 386 pixels, so the width
    // check depends on the text being wrapped.
    const QString text(300, QChar(u'长'));
    auto* dialog = new OpSelDialog(QStringLiteral("恢复工程文件"), text, nullptr);
    dialog->show();
    auto* title = dialog->findChild<QLabel*>(QStringLiteral("op_title"));
    auto* content = dialog->findChild<QLabel*>(QStringLiteral("op_content"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("恢复工程文件"));
    EXPECT_EQ(content->text(), text);
    EXPECT_TRUE(content->wordWrap());
    EXPECT_LE(dialog->width(), 386);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    dialog->close();
}

// No answer may be given by Return alone: none of the buttons is the default one.
TEST(QuestionDialogsTest, NoButtonIsDefault) {
    std::unique_ptr<QDialog> dialogs[] = {
        std::unique_ptr<QDialog>(MakeSaveTips()), std::unique_ptr<QDialog>(MakeConfirm()),
        std::unique_ptr<QDialog>(MakeSel()), std::unique_ptr<QDialog>(MakeEdit())};
    for (auto& dialog : dialogs) {
        // Leaves the unique_ptr as the single owner; a dialog that also deleted itself on closing
        // would be deleted twice.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        for (auto* button : dialog->findChildren<QPushButton*>()) {
            EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace zerlin::test
