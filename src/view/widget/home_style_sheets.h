#pragma once
#include <QString>

namespace zerlin {

/// Style sheets shared by the home page's lists, its tab buttons and the in-place rename edit.
extern const QString ListWidgetStyleSheet;
extern const QString ScrollBarStyleSheet;
extern const QString RadioButtonOnStyleSheet;
extern const QString RadioButtonOffStyleSheet;
extern const QString RenameLineEditStyleSheet;

}  // namespace zerlin
