#pragma once
#include <QPointer>

#include "document/document.h"
#include "view/undo/undo_contract.h"

namespace zerlin {

/// The history dock's presenter: the history is that of the document it is given. After every move of
/// it pauses playback and interrupts rendering as the current command's flags ask, and it gates
/// undo and redo by the transport while it lives. Created by the history view; GUI thread only.
class UndoPresenter final : public UndoContract::PresenterInterface {
    Q_OBJECT
public:
    UndoPresenter(UndoContract::ViewInterface* view, Document& document);
    ~UndoPresenter() override;

    Document* document() const override { return document_; }
    void InitSn() override;

    /// Whether undo and redo may move the history now (false while the engine reads the model for
    /// a pending rendering request, records MIDI or follows a host).
    static bool CanMoveStack();

public slots:
    void OnIndexChanged(int index);

private:
    UndoContract::ViewInterface* view_;
    QPointer<Document> document_;
};

}  // namespace zerlin
