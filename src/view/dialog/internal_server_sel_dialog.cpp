/*
 * Lets one debug server be picked from a fetched list and switches rendering to it. The dialog
 * connects to ModelProvider's answers, then asks for the list, and `FillList` turns the answer
 * into rows. A tick runs the row's `check`, which updates the shared DebugServerInfo and signals
 * `OnListItemChecked`, where `chosen_` is kept as the single ticked server. `onPost` reads
 * `chosen_`, registers its singers and emits the change request.
 */
#include "view/dialog/internal_server_sel_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "center/singer_handle.h"
#include "models/model_provider.h"
#include "view/widget/zl_toast.h"
#include "models/rendering/work_rendering_request_event.h"
#include "view/dialog/dialog_look.h"
#include "view/theme/palette.h"
#include "works/bean/ai_singer.h"

namespace zerlin {

namespace {

constexpr char kRowStyle[] =
    "QLabel{color:white;font-size:12px;}"
    "QCheckBox::indicator{width:16px;height:16px;}"
    "QCheckBox::indicator:unchecked{image:url(:/img/tips/indicator1_uncheck);}"
    "QCheckBox::indicator:checked{image:url(:/img/tips/indicator1_check);}";

// A null stage hides its label, and a hidden label takes no room in the column, so a server with
// only a wave stage shows a single line. The pointer is used only during the call.
void ShowEndpoint(QLabel* label, const QString& prefix, const DebugStageInfo* stage) {
    if (stage == nullptr) {
        label->hide();
        return;
    }
    label->setText(prefix + stage->endpoint());
}

}  // namespace

// `server` must not be null, because `InitUI` reads it before the constructor ends; `FillList`
// filters nulls out beforehand. `InitUI` comes last because it fills labels created above it.
ItemInternalServer::ItemInternalServer(std::shared_ptr<DebugServerInfo> server, QWidget* parent)
    : QWidget(parent), server_(std::move(server)) {
    setFixedSize(340, 96);
    setStyleSheet(QLatin1String(kRowStyle));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    item_cb_ = new QCheckBox(this);
    item_cb_->setObjectName(QStringLiteral("item_cb_"));
    item_cb_->setFixedWidth(26);
    description_label_ = new QLabel(this);
    description_label_->setObjectName(QStringLiteral("description_label_"));
    description_label_->setFixedWidth(60);
    description_label_->setWordWrap(true);
    auto* endpoints = new QWidget(this);
    endpoints->setObjectName(QStringLiteral("widget"));
    endpoints->setFixedWidth(170);
    auto* column = new QVBoxLayout(endpoints);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    meta0_label_ = new QLabel(endpoints);
    meta0_label_->setObjectName(QStringLiteral("meta0_label_"));
    meta1_label_ = new QLabel(endpoints);
    meta1_label_->setObjectName(QStringLiteral("meta1_label_"));
    wave_label_ = new QLabel(endpoints);
    wave_label_->setObjectName(QStringLiteral("wave_label_"));
    column->addWidget(meta0_label_);
    column->addWidget(meta1_label_);
    column->addWidget(wave_label_);
    row->addWidget(item_cb_);
    row->addItem(new QSpacerItem(26, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(description_label_);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(endpoints);

    // Qt::Tool makes the row a window of its own for the moment. `setItemWidget` later moves it
    // into the list's viewport, and that change of parent resets the window flags, so it ends up
    // as an ordinary child.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(item_cb_, &QCheckBox::stateChanged, this, &ItemInternalServer::check);
    InitUI();
}

// Setting the state the box already has emits nothing, which is what ends the recursion in
// `OnListItemChecked`.
void ItemInternalServer::SetChecked(bool checked) { item_cb_->setChecked(checked); }

void ItemInternalServer::InitUI() {
    description_label_->setText(server_->description());
    ShowEndpoint(meta0_label_, QStringLiteral("Meta0："), server_->meta0().get());
    ShowEndpoint(meta1_label_, QStringLiteral("Meta1："), server_->meta1().get());
    ShowEndpoint(wave_label_, QStringLiteral("Wave："), server_->wave().get());
}

// The flag is written before the signal goes out, because `OnListItemChecked` decides from
// `selected()` whether the server was ticked or unticked.
void ItemInternalServer::check() {
    server_->set_selected(item_cb_->isChecked());
    emit SlInternalItemCheck(server_);
}

InternalServerSelDialog::InternalServerSelDialog(QWidget* parent) : QDialog(parent) {
    setFixedSize(360, 426);
    setStyleSheet(QStringLiteral(
        "#label{background:" THEME_HEAD_BAR ";color:white;font-size:12px;border-top-left-radius:4px;"
        "border-top-right-radius:4px;}"
        "#widget{background:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
        "QLabel{color:white;font-size:12px;}"
        "#list_parent{background:" THEME_HEAD_BAR ";border-radius:4px;}"
        "QListWidget{background:transparent;border:none;}"
        "QScrollBar:vertical{width:4px;background:transparent;}"
        "QScrollBar::handle:vertical{background:white;border-radius:2px;}"
        "QPushButton{font-size:10px;color:white;border-radius:4px;background:" THEME_BUTTON_SECONDARY ";}"
        "#post_bt{background:" THEME_ACCENT ";}"));
    auto* body_column = dialog_look::AddTitleAndBody(this, QStringLiteral("选择地址"), QMargins(0, 0, 0, 0));
    // The helper hands back the body's layout, not the body; `parentWidget` gives the widget the
    // layout is installed on, which becomes the parent of the content and the button row.
    QWidget* const body = body_column->parentWidget();

    auto* content = new QFrame(body);
    content->setObjectName(QStringLiteral("content_layout"));
    // Leaves 90 of the dialog's 426 pixels for the title and the button row.
    content->setFixedHeight(336);
    auto* content_column = new QVBoxLayout(content);
    content_column->setContentsMargins(10, 20, 10, 20);
    content_column->setSpacing(20);
    auto* tips = new QLabel(QStringLiteral("请选择调试地址"), content);
    tips->setObjectName(QStringLiteral("tips1_text"));
    tips->setFixedHeight(20);
    auto* list_parent = new QFrame(content);
    list_parent->setObjectName(QStringLiteral("list_parent"));
    auto* list_column = new QVBoxLayout(list_parent);
    list_column->setSpacing(10);
    auto* heads = new QWidget(list_parent);
    heads->setObjectName(QStringLiteral("widget_2"));
    // The margins, the fixed widths 26, 60 and 170 and the spacers of 26 and 40 repeat those in
    // ItemInternalServer's constructor. Change both places together, or the headings no longer
    // line up with the columns below.
    auto* heads_row = new QHBoxLayout(heads);
    heads_row->setContentsMargins(6, 0, 6, 0);
    auto* choose = new QLabel(QStringLiteral("选择"), heads);
    choose->setObjectName(QStringLiteral("label_5"));
    choose->setFixedWidth(26);
    choose->setAlignment(Qt::AlignCenter);
    auto* intro = new QLabel(QStringLiteral("简介"), heads);
    intro->setObjectName(QStringLiteral("label_4"));
    intro->setFixedWidth(60);
    auto* address = new QLabel(QStringLiteral("地址"), heads);
    address->setObjectName(QStringLiteral("label_3"));
    address->setFixedWidth(170);
    heads_row->addWidget(choose);
    heads_row->addItem(new QSpacerItem(26, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    heads_row->addWidget(intro);
    heads_row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    heads_row->addWidget(address);
    list_view_ = new QListWidget(list_parent);
    list_view_->setObjectName(QStringLiteral("list_view"));
    list_view_->setAutoScrollMargin(16);
    list_column->addWidget(heads);
    list_column->addWidget(list_view_, 1);
    content_column->addWidget(tips);
    content_column->addWidget(list_parent, 1);

    auto* bottom = new QWidget(body);
    bottom->setObjectName(QStringLiteral("bottom_layout"));
    auto* bottom_row = new QHBoxLayout(bottom);
    bottom_row->setContentsMargins(0, 19, 19, 19);
    bottom_row->setSpacing(20);
    bottom_row->addStretch();
    const auto [cancel_bt, post_bt] = dialog_look::AddCancelPostButtons(bottom_row, bottom, QSize(60, 22));
    body_column->addWidget(content);
    body_column->addWidget(bottom);

    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    // A scroll bar that is always shown keeps the viewport equally wide for short and long lists,
    // so the row layout does not shift.
    list_view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(post_bt, &QPushButton::clicked, this, &InternalServerSelDialog::onPost);
    connect(cancel_bt, &QPushButton::clicked, this, &InternalServerSelDialog::onCancel);
    ModelProvider* bus = ModelProvider::GetInstance();
    // With `this` as the receiver, Qt drops the connection when the dialog is destroyed, so an
    // answer arriving after that calls nothing here.
    connect(bus, &ModelProvider::SnRepInternalRenderingServerSuccessByNet, this, &InternalServerSelDialog::FillList);
    // A failed list leaves the picker empty ("确认" then does nothing) and says why.
    connect(bus, &ModelProvider::SnRepInternalRenderingServerFailByNet, this, [](const QString& text) {
        ZLToast::GetInstance()->ShowToast(ZLToast::kError, text);
    });
    // Emitted last: the list must exist and both answers must be connected, since a directly
    // connected handler could reply before this line returns.
    emit bus->SnReqInternalRenderingServerByNet();
}

// Appends one row per server and leaves rows already in the list alone. Null entries are skipped,
// so each row holds a real server.
void InternalServerSelDialog::FillList(const QList<std::shared_ptr<DebugServerInfo>>& servers) {
    for (const std::shared_ptr<DebugServerInfo>& server : servers) {
        if (server == nullptr) {
            continue;
        }
        auto* item = new QListWidgetItem();
        // The list spaces its items by this hint and not by the widget's size, so it has to match
        // the fixed 340 by 96 of ItemInternalServer.
        item->setSizeHint(QSize(340, 96));
        // The row widget takes the clicks.
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        auto* row = new ItemInternalServer(server, list_view_);
        // The item must be in the list before `setItemWidget`, which looks it up by its index.
        // From then on the list owns both the item and the row.
        list_view_->addItem(item);
        list_view_->setItemWidget(item, row);
        connect(row, &ItemInternalServer::SlInternalItemCheck, this, &InternalServerSelDialog::OnListItemChecked);
    }
}

// Keeps at most one row ticked, and re-enters itself while doing so. Say A is chosen and B gets
// ticked: A's box is cleared, its `check` signals back here with A, that inner call finds A
// already unticked and sets `chosen_` to null, and the outer call then stores B. Unticking A by
// hand takes the same path without recursion and leaves `chosen_` null.
void InternalServerSelDialog::OnListItemChecked(std::shared_ptr<DebugServerInfo> server) {
    if (chosen_ != nullptr) {
        for (int i = 0; i < list_view_->count(); ++i) {
            auto* row = qobject_cast<ItemInternalServer*>(list_view_->itemWidget(list_view_->item(i)));
            // Rows are matched by pointer identity, so two entries with equal contents still count
            // as different servers.
            if (row != nullptr && row->server() == chosen_) {
                // Must come before `SetChecked`: the nested call that it triggers can reset
                // `chosen_` to null, after which this line would dereference a null pointer.
                chosen_->set_selected(false);
                row->SetChecked(false);
                break;
            }
        }
    }
    chosen_ = server != nullptr && server->selected() ? server : nullptr;
}

// With nothing ticked the dialog stays open. A stage the server lacks leaves its parameter unset
// on the event, so a handler has to cope with one, two or all three being absent.
void InternalServerSelDialog::onPost() {
    if (chosen_ == nullptr) {
        return;
    }
    WorkRenderingRequestEvent event(WorkRenderingRequestEvent::kChangeServer);
    if (chosen_->meta0() != nullptr) {
        event.SetParam(WorkRenderingRequestEvent::kBaseMetaUrl, chosen_->meta0()->endpoint());
    }
    if (chosen_->meta1() != nullptr) {
        event.SetParam(WorkRenderingRequestEvent::kAdditionMetaUrl, chosen_->meta1()->endpoint());
    }
    if (chosen_->wave() != nullptr) {
        event.SetParam(WorkRenderingRequestEvent::kWaveUrl, chosen_->wave()->endpoint());
    }
    // Registration precedes the emit, so a handler run directly by the signal starts after the
    // singers have been handed to SingerHandle.
    RegisterSingers(*chosen_);
    emit ModelProvider::GetInstance()->SnReqRenderingByWorkRendering(event);
    accept();
}

void InternalServerSelDialog::onCancel() { reject(); }

void InternalServerSelDialog::RegisterSingers(const DebugServerInfo& server) const {
    int index = 0;
    for (const std::shared_ptr<DebugSingerInfo>& info : server.singers()) {
        auto singer = std::make_shared<AISinger>();
        // The number is the entry's position in the server's list, and it advances before the null
        // check. For a source "x" and the entries a, null, b the ids are x_0 and x_2, so a gap
        // does not renumber later singers.
        singer->set_id(server.source() + QLatin1Char('_') + QString::number(index++));
        if (info == nullptr) {
            continue;
        }
        singer->set_name(info->name());
        singer->set_font(info->name());
        // The configuration is optional at each level. A stage font is set only from a non-empty
        // value; otherwise the singer keeps what AISinger started with, next to the main font
        // taken from its name.
        if (const std::shared_ptr<DebugSingerConf>& conf = info->conf(); conf != nullptr) {
            if (conf->meta0() != nullptr) {
                if (!conf->meta0()->phone().isEmpty()) {
                    singer->set_phone_align_font(conf->meta0()->phone());
                }
                if (!conf->meta0()->pitch().isEmpty()) {
                    singer->set_pitch_font(conf->meta0()->pitch());
                }
            }
            if (conf->meta1() != nullptr && !conf->meta1()->energy().isEmpty()) {
                singer->set_energy_font(conf->meta1()->energy());
            }
            if (conf->wave() != nullptr && !conf->wave()->wave().isEmpty()) {
                singer->set_wave_font(conf->wave()->wave());
            }
        }
        SingerHandle::GetInstance()->AddSinger(singer);
    }
}

}  // namespace zerlin
