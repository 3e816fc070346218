/*
 * Assembles the piano-roll screen and passes outside requests on to its controller and view. The
 * constructor sets up the layout and starts the presenter. InitViews creates the controller ahead
 * of the widgets that share it, and InitConnections wires those objects together, so it has to run
 * after InitViews. The parameter area floats over the piano view instead of sharing its layout, so
 * its place and the scroll bar's margin are kept up by hand.
 */
#include "view/piano/piano_area.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/services/piano_module_service.h"
#include "view/editor/zl_graphics_widget.h"
#include "view/piano/params/params_area.h"
#include "view/piano/piano_presenter.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_tool_bar.h"
#include "view/piano/piano_widget.h"

namespace zerlin {

struct PianoArea::Form {
    QVBoxLayout* vertical_layout = nullptr;

    void Setup(QWidget* owner) {
        if (owner->objectName().isEmpty()) {
            owner->setObjectName(QStringLiteral("zerlin__PianoArea"));
        }
        owner->resize(400, 300);
        vertical_layout = new QVBoxLayout(owner);
        vertical_layout->setObjectName(QStringLiteral("verticalLayout"));
        vertical_layout->setSpacing(0);
        vertical_layout->setContentsMargins(0, 0, 0, 0);
        owner->setWindowTitle(QCoreApplication::translate("zerlin::PianoArea", "钢琴卷帘"));
        QMetaObject::connectSlotsByName(owner);
    }
};

PianoArea::PianoArea(Document& document, QWidget* parent)
    : QWidget(parent), document_(document), form_(new Form) {
    // The layout has to exist before InitViews puts the piano view into it, so it is set up ahead
    // of the presenter.
    form_->Setup(this);
    presenter_ = new PianoPresenter(this, this);
    presenter_->InitSn();
}

// Form is a plain struct with no Qt parent, so it is freed here; the layout it points to is a
// child of this widget and goes with it.
PianoArea::~PianoArea() { delete form_; }

void PianoArea::InitViews() {
    controller_ = new PianoState(document_, this);
    piano_widget_ = new PianoWidget(controller_, this);
    form_->vertical_layout->addWidget(piano_widget_);
    tool_bar_ = new PianoToolBar(controller_, this);
    // Kept out of the layout so that it can lie over the piano view; resizeEvent gives it its
    // place.
    params_area_ = new ParamsArea(controller_, this);
    params_area_->hide();
    // A pattern opened through this route gets the same tool bar refresh and SnSwitchPattern
    // signal as one opened by calling SwitchPattern directly.
    controller_->SetOpenPatternRoute(
        [this](const std::shared_ptr<SingTrack>& track, const std::shared_ptr<SingPattern>& pattern) {
            SwitchPattern(track, pattern);
        });
}

void PianoArea::InitConnections() {
    connect(controller_, &PianoState::SnAddNewParamsWidget, params_area_, &ParamsArea::AddNewParamsPanel);
    connect(controller_, &PianoState::SnRemoveParamsWidget, params_area_, &ParamsArea::RemoveParamsWidget);
    connect(controller_, &PianoState::SnOpenParamsArea, this, [this](bool open) {
        params_area_->setVisible(open);
        if (open) {
            params_area_->raise();
        }
        // A panel area 200 pixels high sets a margin of 200; closing it sets the margin back to 0.
        SetScrollBarBottomMargin(open ? params_area_->height() : 0);
    });
    PianoModuleService* service = PianoModuleService::GetInstance();
    connect(service, &PianoModuleService::StartNoteGuide, controller_, &PianoState::StartGuide);
    connect(service, &PianoModuleService::InsertGuideNote, controller_, &PianoState::InsertGuideNote);
    connect(service, &PianoModuleService::RemoveGuideNotes, controller_, &PianoState::RemoveGuideLesson);
    guide_lyric_timer_ = new QTimer(this);
    guide_lyric_timer_->setSingleShot(true);
    guide_lyric_timer_->setInterval(kGuideLyricDelayMs);
    connect(guide_lyric_timer_, &QTimer::timeout, controller_, &PianoState::EditGuideNoteLyric);
    // Starting a running timer restarts its wait, so signals that come closer together than the
    // delay lead to one EditGuideNoteLyric call.
    connect(service, &PianoModuleService::NoteGuideShowEditLyric, guide_lyric_timer_, qOverload<>(&QTimer::start));
}

void PianoArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (params_area_ != nullptr) {
        params_area_->resize(width(), params_area_->height());
        // Pins the bottom edge and keeps the height: in an area 600 pixels high, a panel of 200
        // sits at y 400.
        params_area_->move(0, height() - params_area_->height());
    }
}

void PianoArea::SetScrollBarBottomMargin(int margin) {
    if (piano_widget_ != nullptr) {
        piano_widget_->SetBottomInset(margin);
    }
}

void PianoArea::SwitchPattern(std::shared_ptr<SingTrack> track, std::shared_ptr<SingPattern> pattern) {
    if (controller_ == nullptr) {
        return;
    }
    // The controller switches first, so the tool bar and the signal's receivers find the new
    // pattern already in place.
    controller_->SwitchPattern(track, pattern);
    tool_bar_->RefreshForPattern();
    emit controller_->SnSwitchPattern();
}

void PianoArea::UpdatePattern(std::shared_ptr<SingPattern> pattern) {
    if (controller_ != nullptr) {
        controller_->UpdatePatternItems(pattern);
    }
}

void PianoArea::ExpandWorksDurationWhenNeed() {
    if (piano_widget_ != nullptr) {
        ZLGraphicsWidget::SendResizeEvent(piano_widget_);
    }
}

void PianoArea::JumpPatternViewPort(int tick, double pitch) {
    if (piano_widget_ == nullptr) {
        return;
    }
    piano_widget_->ScrollTickToViewX(tick, piano_widget_->viewport()->width() / 2);
    piano_widget_->AlignPitchToY(pitch, piano_widget_->viewport()->height() / 2.0);
}

void PianoArea::TrackSoloChanged(std::shared_ptr<Track> track) {
    if (controller_ != nullptr) {
        emit controller_->TrackSoloChanged(track);
    }
}

}  // namespace zerlin
