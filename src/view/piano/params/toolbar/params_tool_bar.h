#pragma once
#include <QWidget>

#include <array>

#include "view/piano/params/params_types.h"

class QAction;
class QActionGroup;
class QMenu;
class QPushButton;
class QToolButton;

namespace zerlin {

class PianoState;

/// The 30-px strip above a parameter panel: which curve the panel edits and previews (or, on
/// rap patterns, the pitch trend), swapping the two, the panel's tool (remembered separately for
/// normal and rap patterns), adding a panel and closing this one. Keeps the panel's choices and
/// announces each through its signals. Owned by its panel container; GUI thread only.
class ParamsToolBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPanels = 3;

    explicit ParamsToolBar(PianoState* controller, QWidget* parent = nullptr);

    /// The names of the curve types as the pickers show them.
    static QString CurveName(CurveType type);
    static QString TrendName();

    CurveType edit_type() const { return edit_type_; }
    CurveType preview_type() const { return preview_type_; }
    bool rap_edit() const { return rap_edit_; }
    bool rap_preview() const { return rap_preview_; }
    int normal_tool() const { return normal_tool_; }
    int rap_tool() const { return rap_tool_; }
    /// The tool remembered for the open pattern's kind; -1 none yet.
    int current_tool() const;

    QMenu* edit_menu() const { return edit_menu_; }
    QMenu* preview_menu() const { return preview_menu_; }
    QAction* edit_entry(CurveType type) const { return edit_entries_[type]; }
    QAction* preview_entry(CurveType type) const { return preview_entries_[type]; }
    QAction* trend_edit_entry() const { return trend_edit_entry_; }
    QAction* trend_preview_entry() const { return trend_preview_entry_; }

    void SetEditParamType(CurveType type);
    void SetPreviewParamType(CurveType type);
    void SetRapEditParamType(bool on);
    void SetRapPreviewParamType(bool on);

signals:
    void SignalEditType(CurveType type);
    void SignalPreviewType(CurveType type);
    void SignalRapEditType(bool on);
    void SignalRapPreviewType(bool on);
    void SignalToolType(ToolType type);

public slots:
    void OnExchangeBtnClicked();
    void OnPenButtonClicked();
    void OnEraseButtonClicked();
    void OnFaderButtonClicked();
    void OnToolButtonClicked(ToolType type);
    void OnAddParamsButtonClicked();
    void OnCloseButtonClicked();

private:
    void BuildForm();
    void BuildPickers();
    void BuildPicker(QPushButton* button, CurveType initial, QActionGroup*& group, QMenu*& menu,
                     std::array<QAction*, 3>& entries, QAction*& trend, void (ParamsToolBar::*choose)(CurveType),
                     void (ParamsToolBar::*choose_trend)(bool));
    void ChooseTool(ToolType type);
    void ApplyPatternKind();
    void ShowTrendEntries(bool show);
    bool IsRapPatternOpen() const;

    PianoState* controller_;
    QPushButton* edit_type_btn_ = nullptr;
    QToolButton* exchange_btn_ = nullptr;
    QPushButton* preview_type_btn_ = nullptr;
    QPushButton* fader_btn_ = nullptr;
    QPushButton* erase_btn_ = nullptr;
    QPushButton* pen_btn_ = nullptr;
    QPushButton* add_params_btn_ = nullptr;
    QPushButton* params_close_ = nullptr;

    QActionGroup* edit_group_ = nullptr;
    std::array<QAction*, 3> edit_entries_{};
    QAction* trend_edit_entry_ = nullptr;
    QActionGroup* preview_group_ = nullptr;
    std::array<QAction*, 3> preview_entries_{};
    QAction* trend_preview_entry_ = nullptr;
    CurveType edit_type_ = kCurveEnergy;
    CurveType preview_type_ = kCurveVolume;
    bool rap_edit_ = false;
    bool rap_preview_ = false;
    QMenu* edit_menu_ = nullptr;
    QMenu* preview_menu_ = nullptr;
    int normal_tool_ = -1;
    int rap_tool_ = -1;
};

}  // namespace zerlin
