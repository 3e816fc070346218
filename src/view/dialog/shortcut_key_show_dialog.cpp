/*
 * Shows a fixed, read-only list of the program's keyboard shortcuts. The dialog's constructor
 * creates the list widget and then fills it: a table of names and key texts is built, each key
 * text is reshaped for display, and each pair becomes a list item carrying its own row widget,
 * with thin items between groups. The key texts come from Qt's native formatting, so they differ
 * by platform. Nothing here registers or changes a shortcut.
 */
#include "view/dialog/shortcut_key_show_dialog.h"

#include "view/theme/palette.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace zerlin {

namespace {

constexpr char kListStyle[] =
    "QWidget#widget_2{background-color:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
    "QListWidget#list_widget{background:transparent;border:none;margin:14px 15px 14px 15px;}";
// The 16-pixel bar less 4 pixels of padding on each side leaves the 8-pixel handle, and a radius
// of half that width rounds its ends. Zero-height line buttons remove the arrows.
constexpr char kScrollStyle[] =
    "QScrollBar:vertical{width:16px;background:" THEME_GROOVE ";padding:4px;border:none;}"
    "QScrollBar::handle:vertical{width:8px;background:" THEME_HANDLE ";border-radius:4px;min-height:20px;}"
    "QScrollBar::handle:vertical:hover{background:" THEME_HANDLE_HOVER ";}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;border:none;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:" THEME_SCROLL_PAGE ";}";
constexpr char kRowStyle[] =
    "QLabel#name_lb{font-size:11px;color:" THEME_TEXT_LABEL ";}"
    "QLabel#key_lb{font-size:10px;color:" THEME_TEXT_LABEL ";background-color:" THEME_HANDLE ";border-radius:2px;"
    "padding:1px 2px 1px 2px;}";

// Rows after which a thin separator divides the groups (1-based).
constexpr std::array<int, 6> kGroupEnds = {2, 10, 15, 19, 23, 29};

QString Native(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }
// A standard key follows the platform's own binding and may have none, as Quit on Windows; the
// text is then empty and MakeShortcutRow puts a placeholder there.
QString Standard(QKeySequence::StandardKey key) { return Native(QKeySequence(key)); }
// The modifier is formatted alone and the letter appended as given. On macOS Qt::CTRL stands for
// the Command key, so "K" gives "⌘K".
QString CtrlPlus(const char* letter) { return Native(QKeySequence(Qt::CTRL)) + QLatin1String(letter); }
QString ShiftPlus(Qt::Key key) { return Native(QKeySequence(Qt::SHIFT)) + Native(QKeySequence(key)); }
QString Single(Qt::Key key) { return Native(QKeySequence(key)); }

}  // namespace

ItemShortCutKeyShow::ItemShortCutKeyShow(const QPair<QString, QString>& row, QWidget* parent)
    : QDialog(parent), row_(row) {
    setObjectName(QStringLiteral("ItemShortCutKeyShow"));
    // The row only displays text; being disabled keeps it from taking clicks or keys.
    setEnabled(false);
    setFixedSize(260, 22);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QString::fromLatin1(kRowStyle));
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(23, 0, 14, 0);
    name_lb_ = new QLabel(row_.first, this);
    name_lb_->setObjectName(QStringLiteral("name_lb"));
    name_lb_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    key_lb_ = new QLabel(row_.second, this);
    key_lb_->setObjectName(QStringLiteral("key_lb"));
    key_lb_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(name_lb_);
    layout->addStretch(1);
    layout->addWidget(key_lb_);
}

ShortcutKeyShowDialog::ShortcutKeyShowDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ShortcutKeyShowDialog"));
    setWindowTitle(tr("快捷键"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(300, 420);
    setStyleSheet(QString::fromLatin1(kListStyle));
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget_2"));
    body->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    list_widget_ = new QListWidget(body);
    list_widget_->setObjectName(QStringLiteral("list_widget"));
    list_widget_->setSpacing(6);
    list_widget_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The 32 rows of 22 pixels need 704 pixels even before spacing, more than the dialog's height
    // of 420, so there is always something to scroll.
    list_widget_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_widget_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_widget_->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollStyle));
    column->addWidget(list_widget_);
    outer->addWidget(body);
    // Has to come last, because filling the list uses list_widget_.
    BuildShortcutList();
}

// Puts carriage returns between the parts of a key text, choosing the split by length alone. "⌘K"
// has two characters and is cut after the first; "⇧⌘Z" is cut into three. Five characters give
// three single ones and a final pair, so "⌃⌥⌘F5" ends in an unbroken "F5". An empty text becomes
// the placeholder, and other lengths, such as the six of "Ctrl+K", pass unchanged.
QPair<QString, QString> ShortcutKeyShowDialog::MakeShortcutRow(const QString& name, const QString& key) {
    const QChar cr(u'\r');
    QString shown = key;
    switch (key.size()) {
        case 0:
            shown = tr("暂无");
            break;
        case 2:
            shown = key.left(1) + cr + key.mid(1);
            break;
        case 3:
            shown = key.left(1) + cr + key.mid(1, 1) + cr + key.mid(2);
            break;
        case 5:
            shown = key.left(1) + cr + key.mid(1, 1) + cr + key.mid(2, 1) + cr + key.mid(3);
            break;
        default:
            break;
    }
    return {name, shown};
}

void ShortcutKeyShowDialog::BuildShortcutList() {
    // The order matters: kGroupEnds refers to positions in this table, so adding, removing or
    // moving an entry means adjusting the numbers there. The delete entry brings its own carriage
    // returns and, at ten characters, is not split again.
    const QList<QPair<QString, QString>> keys = {
        {tr("虚拟键盘"), CtrlPlus("K")},
        {tr("MIDI录制"), Single(Qt::Key_0)},
        {tr("删除"), QStringLiteral("back\r/\rdel")},
        {tr("撤销"), Standard(QKeySequence::Undo)},
        {tr("恢复"), Standard(QKeySequence::Redo)},
        {tr("复制"), Standard(QKeySequence::Copy)},
        {tr("粘贴"), Standard(QKeySequence::Paste)},
        {tr("克隆"), CtrlPlus("D")},
        {tr("剪切"), Standard(QKeySequence::Cut)},
        {tr("全选"), Standard(QKeySequence::SelectAll)},
        {tr("新建工程"), CtrlPlus("N")},
        {tr("打开工程"), CtrlPlus("O")},
        {tr("保存"), Standard(QKeySequence::Save)},
        {tr("另存为"), Standard(QKeySequence::SaveAs)},
        {tr("退出工程/软件"), Standard(QKeySequence::Quit)},
        {tr("选中"), Single(Qt::Key_F1)},
        {tr("画笔"), Single(Qt::Key_F2)},
        {tr("橡皮"), Single(Qt::Key_F3)},
        {tr("分割"), Single(Qt::Key_F4)},
        {tr("添加换气"), Single(Qt::Key_V)},
        {tr("升八度"), ShiftPlus(Qt::Key_Up)},
        {tr("降八度"), ShiftPlus(Qt::Key_Down)},
        {tr("吸附"), Single(Qt::Key_AsciiTilde)},
        {tr("1/4 音符"), Single(Qt::Key_1)},
        {tr("1/8 音符"), Single(Qt::Key_2)},
        {tr("1/16 音符"), Single(Qt::Key_3)},
        {tr("1/32 音符"), Single(Qt::Key_4)},
        {tr("1/64 音符"), Single(Qt::Key_5)},
        {tr("1/128 音符"), Single(Qt::Key_6)},
        {tr("音高调节"), Single(Qt::Key_Q)},
        {tr("音素调节"), Single(Qt::Key_W)},
        {tr("参数调节"), Single(Qt::Key_E)},
    };
    QList<QPair<QString, QString>> rows;
    for (const auto& [name, key] : keys) {
        rows.append(MakeShortcutRow(name, key));
    }
    AddShortcutItems(rows);
}

void ShortcutKeyShowDialog::AddShortcutItems(const QList<QPair<QString, QString>>& rows) {
    auto add_item = [this](int height) {
        auto* item = new QListWidgetItem;
        item->setSizeHint(QSize(240, height));
        // Without the enabled flag an item cannot be selected or clicked.
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        list_widget_->addItem(item);
        return item;
    };
    for (int i = 0; i < rows.size(); ++i) {
        QListWidgetItem* item = add_item(22);
        // The item must already be in the list when its widget is set, which add_item ensures. The
        // row is a QDialog and would be a window of its own, but setItemWidget reparents it into
        // the list's viewport, which clears the window type and embeds it. The item's height of 22
        // matches the row's fixed height.
        list_widget_->setItemWidget(item, new ItemShortCutKeyShow(rows.at(i), list_widget_));
        // kGroupEnds counts from 1, hence i + 1: the second row, at i = 1, gets a separator below
        // it. The last end is 29, so the closing group of three rows has none after it.
        if (std::find(kGroupEnds.begin(), kGroupEnds.end(), i + 1) != kGroupEnds.end()) {
            add_item(1);
        }
    }
}

}  // namespace zerlin
