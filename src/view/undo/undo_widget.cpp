/*
 * Builds the history dock: a plain layout around one UndoHistoryView, plus the presenter that
 * watches the document. The constructor wires gate and document into the list, but the list stays
 * empty until InitViews binds the stack.
 */
#include "view/undo/undo_widget.h"

#include <QVBoxLayout>

#include "document/document.h"
#include "view/theme/palette.h"
#include "view/undo/internal/undo_history_view.h"
#include "view/undo/undo_presenter.h"

namespace zerlin {

namespace {

constexpr char kUndoViewStyle[] =
    "QListView::item{padding:5px;font-size:14px;color:" THEME_TEXT ";border-bottom:1px solid " THEME_TEXT_CANCEL ";}"
    "QListView::item:hover{background:" THEME_ROW_HOVER ";}"
    "QListView::item:selected{background:" THEME_ACCENT ";color:" THEME_TEXT ";}";

}  // namespace

// Holds plain pointers to the child widgets; Qt's parent chain owns the widgets themselves.
struct UndoWidget::Layout {
    QVBoxLayout* vertical_layout = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* vertical_layout_2 = nullptr;
    UndoHistoryView* undo_view = nullptr;

    void Setup(QWidget* owner) {
        // An object name given by the caller is kept.
        if (owner->objectName().isEmpty()) {
            owner->setObjectName(QStringLiteral("zerlin__UndoWidget"));
        }
        owner->resize(250, 2000);
        owner->setMinimumSize(0, 0);
        owner->setStyleSheet(QString());
        vertical_layout = new QVBoxLayout(owner);
        vertical_layout->setObjectName(QStringLiteral("verticalLayout"));
        vertical_layout->setSpacing(0);
        vertical_layout->setContentsMargins(0, 0, 0, 0);
        widget = new QWidget(owner);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setStyleSheet(QStringLiteral("background-color:" THEME_BUTTON_SECONDARY ";\nborder:none;"));
        vertical_layout_2 = new QVBoxLayout(widget);
        vertical_layout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        vertical_layout_2->setSpacing(0);
        vertical_layout_2->setContentsMargins(0, 12, 0, 0);
        undo_view = new UndoHistoryView(widget);
        undo_view->setObjectName(QStringLiteral("undo_view"));
        undo_view->setStyleSheet(QString::fromLatin1(kUndoViewStyle));
        vertical_layout_2->addWidget(undo_view);
        vertical_layout->addWidget(widget);
        owner->setWindowTitle(UndoWidget::tr("历史记录"));
    }
};

UndoWidget::UndoWidget(Document& document, QWidget* parent) : QWidget(parent), ui_(new Layout) {
    // Comes first, because the lines below use the list it creates.
    ui_->Setup(this);
    presenter_ = new UndoPresenter(this, document);
    // Parented to the widget, so Qt deletes it together with the widget.
    presenter_->setParent(this);
    presenter_->InitSn();
    // The same gate the presenter puts on the document, needed here too because a pick bypasses
    // the document's undo and redo.
    ui_->undo_view->SetMoveGate(&UndoPresenter::CanMoveStack);
    ui_->undo_view->SetDocument(presenter_->document());
}

UndoWidget::~UndoWidget() {
    // Frees only the struct of pointers; the child widgets go later, in QWidget's destructor.
    delete ui_;
}

void UndoWidget::InitViews() {
    // The row before the first change; Qt's own label is English.
    ui_->undo_view->setEmptyLabel(tr("<空白>"));
    // The presenter tracks the document through a QPointer, so this is null once the document is
    // gone.
    if (Document* document = presenter_->document()) {
        ui_->undo_view->setStack(document->stack());
    }
}

UndoHistoryView* UndoWidget::undo_view() const {
    return ui_->undo_view;
}

}  // namespace zerlin
