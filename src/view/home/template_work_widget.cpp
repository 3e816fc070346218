/*
 * Shows template works as rows under a title bar, or a tip picture when there is nothing to list.
 * The constructor builds the title bar and connects the presenter, while InitView creates the list
 * and the tip, so it has to run before InitData asks for the works. The request goes out over the
 * bus, and its answer comes back through the presenter to ShowTemplateWorks, which adds the rows.
 * From then on, filtering only hides or shows existing rows, and a click sends the row's project
 * path to whoever listens.
 */
#include "view/home/template_work_widget.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

#include "models/model_provider.h"
#include "models/template_work_info.h"
#include "view/home/user_work_widget.h"
#include "view/widget/home_style_sheets.h"
#include "view/widget/zl_toast.h"

namespace zerlin {

// The info must not be null, as its fields are read right here. The left margin, spacing and
// column widths (146, 120, 35, 120) repeat those of the title bar in TemplateWorkWidget; change
// both together or the columns no longer line up.
ItemTemplateWorkListWidget::ItemTemplateWorkListWidget(std::shared_ptr<TemplateWorkInfo> info, QWidget* parent)
    : QWidget(parent), info_(std::move(info)) {
    setFixedSize(work_rows::kWidth, 40);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 0, 0);
    row->setSpacing(20);
    // The name is that of the folder holding the project file: "/works/demo/song.prj" is cut to
    // "/works/demo", whose last part is "demo".
    name_lb_ = work_rows::ColumnLabel(QFileInfo(QFileInfo(info_->project_path).absolutePath()).fileName(), 146, work_rows::kColumnStyle, this);
    name_lb_->setObjectName(QStringLiteral("item_proj_name_lb_"));
    singers_lb_ = work_rows::ColumnLabel(JoinSingers(info_->singers), 120, work_rows::kColumnStyle, this);
    singers_lb_->setObjectName(QStringLiteral("item_proj_singers_lb_"));
    duration_lb_ = work_rows::ColumnLabel(FormatDuration(info_->duration), 35, work_rows::kColumnStyle, this);
    duration_lb_->setObjectName(QStringLiteral("item_proj_dur_lb_"));
    styles_lb_ = work_rows::ColumnLabel(info_->styles.join(QStringLiteral("、")), 120, work_rows::kColumnStyle, this);
    styles_lb_->setObjectName(QStringLiteral("item_proj_key_points_lb_"));
    row->addWidget(name_lb_);
    row->addWidget(singers_lb_);
    row->addWidget(duration_lb_);
    row->addWidget(styles_lb_);
    row->addStretch();
}

TemplateWorkWidget::TemplateWorkWidget(QWidget* parent) : QWidget(parent) {
    setFixedSize(work_rows::kWidth, 230);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    line_ = work_rows::Separator("line", this);
    title_bar_ = new QWidget(this);
    title_bar_->setObjectName(QStringLiteral("title_bar_parent_layout"));
    title_bar_->setFixedHeight(25);
    auto* titles = new QHBoxLayout(title_bar_);
    titles->setContentsMargins(20, 0, 0, 0);
    titles->setSpacing(20);
    titles->addWidget(work_rows::ColumnLabel(QStringLiteral("名称"), 146, work_rows::kTitleStyle, title_bar_));
    titles->addWidget(work_rows::ColumnLabel(QStringLiteral("歌手"), 120, work_rows::kTitleStyle, title_bar_));
    titles->addWidget(work_rows::ColumnLabel(QStringLiteral("时长"), 35, work_rows::kTitleStyle, title_bar_));
    titles->addWidget(work_rows::ColumnLabel(QStringLiteral("风格"), 120, work_rows::kTitleStyle, title_bar_));
    titles->addStretch();
    line_2_ = work_rows::Separator("line_2", this);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content_parent_layout_"));
    column->addWidget(line_);
    column->addWidget(title_bar_);
    column->addWidget(line_2_);
    // The stretch gives the content area all the height the title bar and separators leave.
    column->addWidget(content_, 1);

    // The presenter gets no QObject parent, so the destructor has to delete it.
    presenter_ = new TemplateWorkWidgetPresenter(this);
    presenter_->InitSn();
}

// This runs before the child widgets are destroyed, and deleting the presenter drops its bus
// connection, so a late answer cannot reach a half-destroyed view.
TemplateWorkWidget::~TemplateWorkWidget() { delete presenter_; }

void TemplateWorkWidget::InitView() {
    auto* layout = new QVBoxLayout(content_);
    layout->setAlignment(Qt::AlignHCenter);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    list_widget_ = new QListWidget(content_);
    list_widget_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_widget_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_widget_->setFrameShape(QFrame::NoFrame);
    list_widget_->setStyleSheet(ListWidgetStyleSheet);
    list_widget_->verticalScrollBar()->setStyleSheet(ScrollBarStyleSheet);
    list_widget_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_widget_->setFixedSize(work_rows::kWidth, 185);
    layout->addWidget(list_widget_);
    connect(list_widget_, &QListWidget::itemClicked, this, &TemplateWorkWidget::OnItemClicked);

    tip_lb_ = new QLabel(content_);
    const qreal ratio = devicePixelRatioF();
    // Rendered in physical pixels and then tagged with the ratio, so the picture stays sharp: at
    // ratio 2 it has 680 × 40 pixels but still takes up 340 × 20 in the layout.
    QPixmap tip = QIcon(QStringLiteral(":/img/home/init_tip")).pixmap(QSize(340, 20) * ratio);
    tip.setDevicePixelRatio(ratio);
    tip_lb_->setPixmap(tip);
    tip_lb_->setMargin(30);
    tip_lb_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    tip_lb_->hide();
    layout->addWidget(tip_lb_);
    // The tip stands in for the list until works arrive.
    SetWorksVisible(false);
}

void TemplateWorkWidget::InitData() { presenter_->InitData(); }

// The index counts hidden rows too, so it does not shift while a filter is active.
ItemTemplateWorkListWidget* TemplateWorkWidget::RowAt(int index) const {
    return qobject_cast<ItemTemplateWorkListWidget*>(list_widget_->itemWidget(list_widget_->item(index)));
}

// Switches between two exclusive looks: the list with its title bar and separators, or the tip
// alone. InitView must have run, as the list and the tip do not exist before it.
void TemplateWorkWidget::SetWorksVisible(bool visible) {
    line_->setVisible(visible);
    line_2_->setVisible(visible);
    title_bar_->setVisible(visible);
    list_widget_->setVisible(visible);
    tip_lb_->setVisible(!visible);
}

void TemplateWorkWidget::ShowTemplateWorks(QList<std::shared_ptr<TemplateWorkInfo>> works) {
    emit SlNotifyTemplateWorksCountChange(int(works.size()));
    for (const std::shared_ptr<TemplateWorkInfo>& info : works) {
        // A row reads its info while being built, so null entries get none.
        if (info == nullptr) {
            continue;
        }
        auto* item = new QListWidgetItem();
        // A widget set on an item does not size it; without the hint the row would get the height
        // of an empty text line.
        item->setSizeHint(QSize(work_rows::kWidth, 40));
        // The list takes ownership of the item here, and only an item already in the list can be
        // given a widget.
        list_widget_->addItem(item);
        list_widget_->setItemWidget(item, new ItemTemplateWorkListWidget(info, list_widget_));
    }
    SetWorksVisible(!works.isEmpty());
}

void TemplateWorkWidget::OnItemClicked(QListWidgetItem* item) {
    auto* row = qobject_cast<ItemTemplateWorkListWidget*>(list_widget_->itemWidget(item));
    if (row == nullptr) {
        return;
    }
    // Checked at the time of the click, because the project file may have gone since the list was
    // loaded.
    if (QFileInfo::exists(row->info()->project_path)) {
        emit SlJumpCreation(row->info()->project_path);
    } else {
        ZLToast::GetInstance()->ShowToast(3, QStringLiteral("指定工程文件不存在!"));
    }
}

// Hides rows instead of removing them, so a shorter or empty text brings them back. The match is
// case-sensitive. If at least one row stays, the list remains visible; if none does, or the list
// has no rows, the tip takes its place.
void TemplateWorkWidget::FilterWorks(const QString& text) {
    search_text_ = text;
    bool any = false;
    for (int i = 0; i < list_widget_->count(); ++i) {
        const ItemTemplateWorkListWidget* row = RowAt(i);
        // The empty text is tested first, so it shows every item without looking at its row.
        const bool shown = text.isEmpty() || (row != nullptr && QFileInfo(row->info()->project_path)
                                                                    .fileName()
                                                                    .contains(text, Qt::CaseSensitive));
        list_widget_->item(i)->setHidden(!shown);
        any = any || shown;
    }
    SetWorksVisible(any);
}

// The answer arrives at SlLoadTemplateWorkSuccess, provided InitSn has been called before.
void TemplateWorkWidgetPresenter::InitData() {
    emit ModelProvider::GetInstance()->SnReqLoadTemplateWorksByResource();
}

void TemplateWorkWidgetPresenter::InitSn() {
    connect(ModelProvider::GetInstance(), &ModelProvider::SnRepLoadTemplateWorksSuccessByResource, this,
            &TemplateWorkWidgetPresenter::SlLoadTemplateWorkSuccess);
}

void TemplateWorkWidgetPresenter::SlLoadTemplateWorkSuccess(QList<std::shared_ptr<TemplateWorkInfo>> works) {
    view_->ShowTemplateWorks(works);
}

}  // namespace zerlin
