/*
 * Shows the conversation as list rows with a bubble widget in each, and lets one line at a time
 * wait for its answer. Return or a press on the send icon leads to SlEtReturnPressed, which checks
 * the text and the ready flag, hands the line to the presenter and switches to the waiting state.
 * The presenter calls back through AddReply or SetReady, which end the wait. The constructor
 * builds the form and the presenter, but InitView has to be called as well: it fills in the
 * chatter's name and connects the input.
 */
#include "view/chat/chat_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/account/user_account.h"
#include "center/singer_handle.h"
#include "models/network/chat_info.h"
#include "view/chat/chat_presenter.h"
#include "view/chat/item_chat_list_widget.h"
#include "view/theme/palette.h"
#include "view/widget/zl_toast.h"

namespace zerlin {
namespace {

const QString kFilledInput = QStringLiteral("color: white;font-size:14px;");
const QString kEmptyInput = QStringLiteral("color: " THEME_TEXT_PLACEHOLDER ";font-size:14px;");

}  // namespace

ChatWidget::ChatWidget(QWidget* parent) : QWidget(parent) {
    BuildForm();
    ready_ = true;
    // No parent object: the view owns it, so it goes (with its bus connections and the welcome
    // timer) before the view.
    presenter_ = std::make_unique<ChatPresenter>(this, nullptr);
    presenter_->InitSn();
}

// Defined here because the header only forward-declares ChatPresenter, and the unique_ptr needs
// the full type to delete it.
ChatWidget::~ChatWidget() = default;

void ChatWidget::BuildForm() {
    setObjectName(QStringLiteral("zerlin__ChatWidget"));
    setMinimumSize(400, 200);
    // A QWidget subclass paints its style sheet background only with this attribute. The id
    // selector below keeps the colour from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#zerlin__ChatWidget{background-color:" THEME_BUTTON_SECONDARY ";}"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* title_bar = new QWidget(this);
    title_bar->setObjectName(QStringLiteral("title_bar"));
    title_bar->setFixedHeight(42);
    title_bar->setAttribute(Qt::WA_StyledBackground);
    title_bar->setStyleSheet(QStringLiteral("#title_bar{background-color:" THEME_TITLE_BAR ";}"));
    auto* title_layout = new QHBoxLayout(title_bar);
    title_layout->setContentsMargins(14, 0, 14, 0);
    title_layout->setSpacing(6);
    title_lb_ = new QLabel(title_bar);
    title_lb_->setObjectName(QStringLiteral("title_lb_"));
    title_lb_->setStyleSheet(QStringLiteral("color:" THEME_TEXT_MUTED ";font-size:13px;"));
    test_lb_ = new QLabel(tr("测试"), title_bar);
    test_lb_->setObjectName(QStringLiteral("test_lb_"));
    test_lb_->setStyleSheet(
        QStringLiteral("background-color:" THEME_ACCENT ";color:white;font-size:10px;border-radius:3px;padding:1px 4px;"));
    title_layout->addWidget(title_lb_);
    title_layout->addWidget(test_lb_);
    title_layout->addStretch(1);
    outer->addWidget(title_bar);

    list_widget_ = new QListWidget(this);
    list_widget_->setObjectName(QStringLiteral("list_widget_"));
    list_widget_->setStyleSheet(QStringLiteral(
        "QListWidget{background-color:" THEME_BUTTON_SECONDARY ";border:none;}QListWidget::item{background:transparent;border:none;}"));
    // The list takes all the height the two fixed bars leave: at the minimum of 200 that is 200 -
    // 42 - 57 = 101 pixels.
    outer->addWidget(list_widget_, 1);

    auto* input_bar = new QWidget(this);
    // The height is the box plus its margins: 33 + 12 + 12 = 57.
    input_bar->setFixedHeight(57);
    auto* input_layout = new QHBoxLayout(input_bar);
    input_layout->setContentsMargins(12, 12, 12, 12);
    auto* box = new QWidget(input_bar);
    box->setObjectName(QStringLiteral("input_box"));
    box->setFixedHeight(33);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#input_box{background-color:" THEME_TITLE_BAR ";border-radius:16px;}"));
    auto* box_layout = new QHBoxLayout(box);
    box_layout->setContentsMargins(14, 0, 10, 0);
    send_et_ = new QLineEdit(box);
    send_et_->setObjectName(QStringLiteral("send_et_"));
    send_et_->setFrame(false);
    send_et_->setPlaceholderText(tr("发送消息给AI"));
    send_et_->setAttribute(Qt::WA_MacShowFocusRect, false);
    send_lb_ = new QLabel(box);
    send_lb_->setObjectName(QStringLiteral("send_lb_"));
    send_lb_->setFixedSize(20, 20);
    send_lb_->setPixmap(QPixmap(QStringLiteral(":/img/tips/edit_send")));
    send_lb_->setScaledContents(true);
    send_lb_->setCursor(Qt::PointingHandCursor);
    box_layout->addWidget(send_et_, 1);
    box_layout->addWidget(send_lb_);
    input_layout->addWidget(box);
    outer->addWidget(input_bar);
}

// Call it once. After a second call Return would run its slot twice: the first run sends and
// clears the line, the second finds it empty and shows the empty-input notice.
void ChatWidget::InitView() {
    const QList<std::shared_ptr<Chatter>> chatters = UserAccount::GetInstance()->GetChatters();
    chatter_name_ = chatters.isEmpty() ? QString() : chatters.first()->name();
    // Both placeholders are built once from the name read here, so a later change of the account's
    // chatters doesn't show until they are built again.
    idle_placeholder_ = tr("发送消息给") + chatter_name_;
    busy_placeholder_ = chatter_name_ + tr("正在回复中，请稍候...");
    title_lb_->setText(chatter_name_);
    send_et_->setStyleSheet(kEmptyInput);
    send_et_->setPlaceholderText(idle_placeholder_);
    // A QLabel has no clicked signal, so presses on the icon are caught in eventFilter.
    send_lb_->installEventFilter(this);

    list_widget_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_widget_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_widget_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_widget_->verticalScrollBar()->setSingleStep(100);
    list_widget_->setSelectionMode(QAbstractItemView::NoSelection);

    connect(send_et_, &QLineEdit::textChanged, this, &ChatWidget::SlEtTextChanged);
    connect(send_et_, &QLineEdit::returnPressed, this, &ChatWidget::SlEtReturnPressed);
    connect(SingerHandle::GetInstance(), &SingerHandle::SnPreparedChatterAvatarSuccess, this,
            &ChatWidget::SlPreparedChatterAvatarSuccess);
}

bool ChatWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == send_lb_ && event->type() == QEvent::MouseButtonPress) {
        // The icon shares the path of the Return key, so both obey the same checks. The button
        // isn't examined: a right press sends too.
        SlEtReturnPressed();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatWidget::SlEtTextChanged() { send_et_->setStyleSheet(send_et_->text().isEmpty() ? kEmptyInput : kFilledInput); }

// A line of blanks counts as empty after trimming. While an answer is awaited the field stays
// editable, and a refused line is left in it to be sent later.
void ChatWidget::SlEtReturnPressed() {
    const QString text = send_et_->text().trimmed();
    if (text.isEmpty()) {
        ShowToast(tr("发送内容不能为空哦"), ZLToast::kInfo);
        return;
    }
    if (!ready_) {
        ShowToast(tr("等待回复中~"), ZLToast::kSuccess);  // a notice, not a failure
        return;
    }
    presenter_->SendChatMessage(text);
    send_et_->clear();
    // Set after the request has been emitted, so the answer is expected once this slot has
    // returned.
    SetReady(false);
}

// The field isn't disabled while waiting; it just loses the focus. What blocks a second line is
// ready_, tested in SlEtReturnPressed.
void ChatWidget::SetReady(bool ready) {
    if (ready) {
        title_lb_->setText(chatter_name_);
        send_et_->setPlaceholderText(idle_placeholder_);
        send_et_->setFocus();
    } else {
        title_lb_->setText(tr("对方正在输入中..."));
        send_et_->setPlaceholderText(busy_placeholder_);
        send_et_->clearFocus();
    }
    ready_ = ready;
}

void ChatWidget::AddMessage(std::shared_ptr<ChatInfo> message) {
    if (message == nullptr) {
        return;
    }
    auto* item = new QListWidgetItem();
    auto* bubble = new ItemChatListWidget(message, list_widget_);
    // The row doesn't follow the bubble's layout by itself, so its height is set from the measured
    // text: a text height of 50 gives a row of 105.
    item->setSizeHint(QSize(ItemChatListWidget::kInitialWidth, bubble->GetTextHeight() + 55));
    if (!message->is_self()) {
        // Answers are kept by message so that RefreshLike can find their bubble. The user's own
        // lines can't be rated and need no entry.
        bubbles_[message] = bubble;
        connect(bubble, &ItemChatListWidget::SnClickLike, this,
                [this](bool like, std::shared_ptr<ChatInfo> rated) { presenter_->ClickLike(std::move(rated), like); });
    }
    // The item has to be in the list before a widget can be set on it. The list then owns both.
    list_widget_->addItem(item);
    list_widget_->setItemWidget(item, bubble);
    // Making the last row current scrolls to it; with NoSelection, set in InitView, nothing gets
    // highlighted.
    list_widget_->setCurrentRow(list_widget_->count() - 1);
}

// The wait ends even when the message is null and no bubble is added.
void ChatWidget::AddReply(std::shared_ptr<ChatInfo> message) {
    AddMessage(std::move(message));
    SetReady(true);
}

void ChatWidget::RefreshLike(std::shared_ptr<ChatInfo> message) {
    // The map compares pointers, not contents: the rating result has to carry the same ChatInfo
    // object that was added. The QPointer is null once the bubble is gone.
    const auto it = bubbles_.find(message);
    if (it != bubbles_.end() && it->second != nullptr) {
        it->second->RefreshLikeState();
    }
}

void ChatWidget::ShowInfoToast(QString text) { ShowToast(text, 1); }

// Null when the row holds no bubble, so callers test the result.
ItemChatListWidget* ChatWidget::BubbleAt(int index) const {
    return qobject_cast<ItemChatListWidget*>(list_widget_->itemWidget(list_widget_->item(index)));
}

// One chatter can have many answers in the list, so every bubble gets the id and decides for
// itself whether it is concerned.
void ChatWidget::SlPreparedChatterAvatarSuccess(QString id) {
    for (int i = 0; i < list_widget_->count(); ++i) {
        if (ItemChatListWidget* bubble = BubbleAt(i)) {
            bubble->RefreshChatterAvatar(id);
        }
    }
}

}  // namespace zerlin
