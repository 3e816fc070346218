/*
 * Keeps a tool number for each editing area and shows a row of tool buttons at the pointer to
 * change it. ShowToolMenu fills icons_ for the area, builds one button per entry and runs a first
 * hover test; UpdateHover then restyles the row for a new pointer position and notes the tool it
 * hits in hover_. CommitHoverTool closes the row and either runs the callback or stores hover_.
 * buttons_ leads from a widget back to its tool number, so it is rebuilt together with the row.
 */
#include "view/widget/menu_edit_obj.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QList>

#include "center/sensor_center.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

// %1 takes the corner fragment and %2 the icon path. The fragment stands after padding:4px because
// a later declaration wins, which lets it set its own paddings.
const QString kNormalStyle =
    QStringLiteral("QWidget{padding:4px;%1border:none;background-color:" THEME_BUTTON_SECONDARY ";image: url(%2);}");
const QString kHighlightStyle =
    QStringLiteral("QWidget{padding:4px;%1border:none;background-color:" THEME_ACCENT ";image: url(%2);}");
const QString kFirstFragment = QStringLiteral(
    "border-top-left-radius: 4px;border-bottom-left-radius: 4px;padding-left:6px;padding-top:4px;"
    "padding-bottom:4px;padding-right:4px;");
const QString kLastFragment = QStringLiteral(
    "border-top-right-radius: 4px;border-bottom-right-radius: 4px;padding-left:4px;padding-top:4px;"
    "padding-bottom:4px;padding-right:6px;");

QString ToolIcon(int tool) {
    switch (tool) {
        case 0: return QStringLiteral(":/img/menu/mouse");
        case 1: return QStringLiteral(":/img/menu/pen");
        case 2: return QStringLiteral(":/img/menu/eraser");
        case 3: return QStringLiteral(":/img/menu/mute");
        case 4: return QStringLiteral(":/img/menu/cut");
        case 5: return QStringLiteral(":/img/menu/control_point");
        case 6: return QStringLiteral(":/img/menu/vibrato");
        case 7: return QStringLiteral(":/img/menu/fader");
        case 8: return QStringLiteral(":/img/menu/brush");
        case 10: return QStringLiteral(":/img/menu/copy");
        default: return {};
    }
}

// The order inside a list does not matter, since the numbers become keys of a sorted map. A tool
// added here also needs a case in ToolIcon, or its button has an empty image path.
QList<int> AreaTools(int area) {
    switch (area) {
        case 0: return {0, 1, 2, 3};
        case 1: return {0, 1, 2, 4, 10};
        case 2: return {1, 2, 5, 6, 8};
        case 3: return {1, 2, 7};
        default: return {2, 7};
    }
}

QString AreaName(int area) {
    switch (area) {
        case 1: return QStringLiteral("音符");
        case 2: return QStringLiteral("音高");
        case 3: return QStringLiteral("参数");
        default: return {};
    }
}

QString ToolName(int tool) {
    switch (tool) {
        case 0: return QStringLiteral("选中");
        case 1: return QStringLiteral("画笔");
        case 2: return QStringLiteral("橡皮");
        case 4: return QStringLiteral("裁剪");
        case 5: return QStringLiteral("锚点");
        case 6: return QStringLiteral("颤音");
        case 7: return QStringLiteral("推子");
        case 8: return QStringLiteral("固定笔刷");
        case 10: return QStringLiteral("复制");
        default: return {};
    }
}

}  // namespace

MenuEditObj::MenuEditObj(QWidget* parent) : QWidget(parent) {
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    InitDefaultTools();
}

void MenuEditObj::InitDefaultTools() {
    // Area 4 gets no entry, so GetTool(4) gives 0 until a tool is stored for it.
    tools_ = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
}

void MenuEditObj::SetTool(int area, int tool) {
    tools_[area] = tool;
    ReportToolChange(area, tool);
}

void MenuEditObj::ReportToolChange(int area, int tool) {
    SensorCenter::GetInstance()->TrackChangeParamsTool(AreaName(area), ToolName(tool));
}

void MenuEditObj::InitToolIcons() {
    icons_.clear();
    for (int tool : AreaTools(area_)) {
        icons_.insert(tool, ToolIcon(tool));
    }
}

QString MenuEditObj::ButtonStyle(bool highlighted, int index, int count, const QString& icon) const {
    QString fragment;
    // The first position is tested before the last, so a lone button would take the left fragment;
    // buttons in between get an empty one.
    if (index == 0) {
        fragment = kFirstFragment;
    } else if (index == count - 1) {
        fragment = kLastFragment;
    }
    return (highlighted ? kHighlightStyle : kNormalStyle).arg(fragment, icon);
}

void MenuEditObj::BuildToolButtons() {
    QLayout* box = layout();
    while (QLayoutItem* item = box->takeAt(0)) {
        // takeAt hands the item over to the caller, and deleting a layout item leaves its widget
        // alive, so both are deleted.
        delete item->widget();
        delete item;
    }
    const int count = static_cast<int>(icons_.size());
    setFixedSize(count * 28, 28);
    buttons_.clear();
    int index = 0;
    // QMap iterates by ascending key, which fixes the button order: area 1 shows 0, 1, 2, 4, 10 in
    // a row set to 5 * 28 = 140 px.
    for (auto it = icons_.cbegin(); it != icons_.cend(); ++it, ++index) {
        auto* button = new QWidget(this);
        button->setAttribute(Qt::WA_StyledBackground);
        const bool last = index == count - 1 && index > 0;
        button->setFixedSize(last ? 28 : 30, 28);
        button->setStyleSheet(ButtonStyle(it.key() == GetTool(area_), index, count, it.value()));
        box->addWidget(button);
        buttons_.insert(button, it.key());
    }
}

bool MenuEditObj::ShowToolMenu(int area, QPointF global_pos) {
    // An area outside 0 to 4, say 9, becomes 4, which takes tools 2 and 7 from the default case of
    // AreaTools.
    area_ = (area >= 0 && area <= 4) ? area : 4;
    hover_ = kNoTool;
    InitToolIcons();
    BuildToolButtons();
    show();
    // The pointer ends up 15 px inside the row, over the first button, so the hover test below can
    // already pick that tool.
    move(static_cast<int>(global_pos.x()) - 15, static_cast<int>(global_pos.y()) - 15);
    return UpdateHover(global_pos);
}

bool MenuEditObj::UpdateHover(QPointF global_pos) {
    if (!isVisible()) {
        return false;
    }
    QLayout* box = layout();
    const int count = box->count();
    for (int i = 0; i < count; ++i) {
        QWidget* button = box->itemAt(i)->widget();
        if (button == nullptr) {
            continue;
        }
        const QPoint corner = button->mapToGlobal(QPoint(0, 0));
        // The leftmost 2 px do not count as a hit: a 30 px button reacts on 28 px.
        const QRectF hit(corner.x() + 2, corner.y(), button->width() - 2, button->height());
        const int tool = buttons_.value(button, 0);
        const bool hovered = hit.contains(global_pos);
        if (hovered) {
            hover_ = tool;
        }
        button->setStyleSheet(ButtonStyle(hovered, i, count, icons_.value(tool)));
    }
    return true;
}

bool MenuEditObj::CommitHoverTool(const std::function<void()>& on_pick) {
    if (!isVisible()) {
        hover_ = kNoTool;
        return false;
    }
    // close() hides the widget without destroying it, as WA_DeleteOnClose is not set here, so the
    // picker can be shown again.
    close();
    if (on_pick) {
        // hover_ is cleared only after this call, so the callback can still read the tool through
        // GetHoverTool.
        on_pick();
    } else if (hover_ != kNoTool) {
        tools_[area_] = hover_;
        ReportToolChange(area_, hover_);
    }
    hover_ = kNoTool;
    return true;
}

}  // namespace zerlin
