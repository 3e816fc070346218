#pragma once
#include <QString>

class QWidget;

namespace zerlin::number_field {

inline constexpr double kMinTempo = 30.0;
inline constexpr double kMaxTempo = 400.0;

/// Enter or Return in the field only takes its focus away, which runs the field's focus-out
/// correction; the key never reaches the dialog's default button.
void AddEnterClearsFocus(QWidget* field);

/// A typed tempo held in 30..400 (text that does not parse reads as 0, hence 30).
double ClampTempo(double bpm);
/// The text a typed tempo field shows: the clamped tempo with one decimal.
QString TempoText(const QString& typed);

}  // namespace zerlin::number_field
