#pragma once
#include <QString>

#include <utility>

#include "edit/command/internal/pattern_command.h"

namespace zerlin {

/// A pattern's name. The builder assigns both names. GUI thread only.
class PatternNameCommand final : public PatternCommand {
public:
    PatternNameCommand(Document& document, std::shared_ptr<Pattern> pattern, QUndoCommand* parent = nullptr)
        : PatternCommand(document, std::move(pattern), parent, false) {}

    QString old_name;
    QString new_name;

protected:
    void ApplyRedo() override { Apply(new_name); }
    void ApplyUndo() override { Apply(old_name); }

private:
    void Apply(const QString& name);
};

}  // namespace zerlin
