/*
 * Asks for confirmation before a backing track changes the project's tempo. The constructor takes
 * the title, body and the two buttons from dialog_look and fills the middle with a text and a tick
 * box. Confirming writes the state of the box to the settings through ModelProvider and accepts;
 * cancelling goes straight to reject, so a tick made before it is lost.
 */
#include "view/dialog/import_bgm_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

#include "models/model_provider.h"
#include "view/dialog/dialog_look.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

// Selectors with # match object names, so a name such as tips1_text_2 must read the same here and
// where the widget is made; a mismatch drops the style without any error.
constexpr char kImportBgmStyle[] =
    "QLabel#label{color:" THEME_TEXT ";font-size:12px;background-color:" THEME_HEAD_BAR ";border-top-left-radius:4px;"
    "border-top-right-radius:4px;}"
    "QWidget#widget{background-color:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
    "QLabel#tips1_text_2{color:white;font-size:14px;}"
    "QCheckBox{color:white;font-size:12px;}"
    "QCheckBox::indicator{width:14px;height:14px;}"
    "QCheckBox::indicator:unchecked{image:url(:/img/tips/check_box_uncheck);}"
    "QCheckBox::indicator:checked{image:url(:/img/tips/check_box_check);}"
    "QPushButton#cancel_bt,QPushButton#post_bt{color:white;font-size:10px;border-radius:4px;}"
    "QPushButton#cancel_bt{background-color:" THEME_BUTTON_SECONDARY ";}"
    "QPushButton#post_bt{background-color:" THEME_ACCENT ";}";

using dialog_look::Named;

}  // namespace

ImportBgmDialog::ImportBgmDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ImportBgmDialog"));
    setWindowTitle(tr("提示"));
    setFixedSize(360, 220);
    setStyleSheet(QString::fromLatin1(kImportBgmStyle));

    auto* body_column = dialog_look::AddTitleAndBody(this, tr("提示"), QMargins(29, 0, 20, 0));
    // The helper hands back the body's layout. The widget it sits on is the body itself, needed as
    // parent for what is built below.
    QWidget* const body = body_column->parentWidget();

    auto* content = Named(new QFrame(body), "content_layout");
    content->setFixedHeight(120);
    auto* content_column = Named(new QVBoxLayout(content), "verticalLayout_3");
    auto* text = Named(new QLabel(tr("添加伴奏后将改变您的工程速度，确认要使用该伴奏吗？"), content), "tips1_text_2");
    text->setFixedHeight(60);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    content_column->addWidget(text);
    dont_remind_box_ = Named(new QCheckBox(tr("下次不再提醒"), content), "impot_lrc_cb");
    dont_remind_box_->setChecked(true);
    content_column->addWidget(dont_remind_box_);
    body_column->addWidget(content);

    auto* bottom = Named(new QWidget(body), "bottom_layout");
    bottom->setMaximumHeight(50);
    auto* bottom_row = Named(new QHBoxLayout(bottom), "horizontalLayout");
    bottom_row->setSpacing(20);
    bottom_row->setContentsMargins(0, 19, 19, 30);
    bottom_row->addStretch(1);
    // The order is cancel, then post; swapping the two targets would connect each button to the
    // other's slot below.
    std::tie(cancel_bt_, post_bt_) = dialog_look::AddCancelPostButtons(bottom_row, bottom, QSize(60, 22));
    body_column->addWidget(bottom);

    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Create the dialog with new, and do not read its members once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // The form ticks the box; the notice starts with it clear.
    dont_remind_box_->setChecked(false);
    connect(post_bt_, &QPushButton::clicked, this, &ImportBgmDialog::onPost);
    connect(cancel_bt_, &QPushButton::clicked, this, &ImportBgmDialog::onCancel);
}

void ImportBgmDialog::onPost() {
    // The setting holds the opposite of the box: ticked stores false, clear stores true. It is
    // written before accept(), which ends the dialog and leads to its deletion.
    ModelProvider::GetInstance()->SetSetting("preferences", "preferences_material_set_bpm_1",
                                             !dont_remind_box_->isChecked());
    accept();
}

void ImportBgmDialog::onCancel() { reject(); }

}  // namespace zerlin
