/*
 * Keeps typed tempos in range and lets Enter finish a field instead of a dialog.
 */
#include "view/dialog/number_field.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace zerlin::number_field {

void AddEnterClearsFocus(QWidget* field) {
    // The standard-key form binds both Return and the keypad's Enter.
    auto* enter = new QShortcut(QKeySequence::InsertParagraphSeparator, field);
    // Fires just while this field itself has the focus.
    enter->setContext(Qt::WidgetShortcut);
    QObject::connect(enter, &QShortcut::activated, field, [field] { field->clearFocus(); });
}

double ClampTempo(double bpm) { return std::clamp(bpm, kMinTempo, kMaxTempo); }

// "120.26" gives 120.3 and "12" gives 30.0.
QString TempoText(const QString& typed) { return QString::number(ClampTempo(typed.toDouble()), 'f', 1); }

}  // namespace zerlin::number_field
