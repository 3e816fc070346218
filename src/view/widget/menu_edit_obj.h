#pragma once
#include <QMap>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>

#include "util/singleton.h"
#include "view/theme/palette.h"

namespace zerlin {

// Shared with the parameter editor: the anchor layer's apply and cancel icons, the inner dot of
// an anchor point and the colour of the parameter curves.
inline const QString kParamsApplyIcon = QStringLiteral(":/img/params/apply_button");
inline const QString kParamsCancelIcon = QStringLiteral(":/img/params/cancel_button");
inline const QString kAnchorDotColor = QStringLiteral(THEME_ACCENT);
inline const QString kParamsCurveColor = QStringLiteral(THEME_CURVE_EDITED);

/// The current editing tool of every editing area (1 notes, 2 pitch line, 3 parameter panels,
/// 4 rap curves) and the right-click tool picker: a frameless row of tool buttons that follows
/// the held button and stores the tool under the pointer on release. Process-wide; GUI thread only.
class MenuEditObj final : public QWidget {
public:
    static constexpr int kNoTool = 11;

    explicit MenuEditObj(QWidget* parent = nullptr);

    static MenuEditObj* GetInstance() { return Singleton<MenuEditObj>::GetInstance(); }

    /// 0 for an area that never had a tool stored.
    // Tool areas: the note tools and the pitch tools keep a tool each.
    static constexpr int kNotesArea = 1;
    static constexpr int kPitchArea = 2;

    int GetTool(int area) const { return tools_.value(area, 0); }
    void SetTool(int area, int tool);
    int GetHoverTool() const { return hover_; }

    /// Opens the picker for `area` with its top-left corner 15 px above and left of `global_pos`.
    bool ShowToolMenu(int area, QPointF global_pos);
    /// False when the picker is hidden; else highlights the button under the pointer.
    bool UpdateHover(QPointF global_pos);
    /// False when the picker is hidden; else closes it and, unless `on_pick` is callable (it is
    /// then called instead), stores the hovered tool for the picker's area.
    bool CommitHoverTool(const std::function<void()>& on_pick);

private:
    void InitDefaultTools();
    void InitToolIcons();
    void BuildToolButtons();
    void ReportToolChange(int area, int tool);
    QString ButtonStyle(bool highlighted, int index, int count, const QString& icon) const;

    QMap<int, int> tools_;
    int area_ = 0;
    int hover_ = kNoTool;
    QMap<int, QString> icons_;
    QMap<QWidget*, int> buttons_;
};

}  // namespace zerlin
