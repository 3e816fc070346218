#pragma once
#include <QWidget>

#include "view/undo/undo_contract.h"

namespace zerlin {

class Document;
class UndoHistoryView;
class UndoPresenter;

/// The history dock's content: the list of every step of the document's history, the current one
/// highlighted; picking an entry undoes or redoes up to it. Owned by the editing window; GUI thread.
class UndoWidget final : public QWidget, public UndoContract::ViewInterface {
    Q_OBJECT
public:
    /// The history of `document`, which outlives the widget.
    explicit UndoWidget(Document& document, QWidget* parent = nullptr);
    ~UndoWidget() override;

    void InitViews() override;
    void InitConnections() override {}
    void InitView() override {}
    void InitData() override {}

    UndoPresenter* presenter() const { return presenter_; }
    UndoHistoryView* undo_view() const;

private:
    struct Layout;
    Layout* ui_;
    UndoPresenter* presenter_;
};

}  // namespace zerlin
