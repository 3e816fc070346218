/*
 * Builds the small strip that holds the quantize button and ties that button to the controller and
 * the transport. A click passes through the transport's edit check before it reaches the
 * controller, while the button's enabled state follows the MIDI recording status separately. The
 * two guards are independent, so an enabled button can still ignore a click.
 */
#include "view/piano/piano_corner_widget.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "audio/audio_control.h"
#include "view/piano/piano_state.h"
#include "view/theme/palette.h"
#include "view/widget/zl_tool_tiper.h"

namespace zerlin {

PianoCornerWidget::PianoCornerWidget(PianoState* controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("zerlin__PianoLeftWidget"));
    }
    setWindowTitle(tr("钢琴卷帘"));
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("widget"));
    strip->setStyleSheet(QStringLiteral("background-color: " THEME_BUTTON_SECONDARY ";"));
    vertical->addWidget(strip);
    auto* horizontal = new QHBoxLayout(strip);
    horizontal->setObjectName(QStringLiteral("horizontalLayout"));
    horizontal->setSpacing(0);
    horizontal->setContentsMargins(10, 0, 0, 0);
    quantize_btn_ = new QPushButton(strip);
    quantize_btn_->setObjectName(QStringLiteral("quantize_btn"));
    quantize_btn_->setFixedSize(20, 20);
    quantize_btn_->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;image:url(:/img/piano/quantize_default);}"
        "QPushButton:hover{border:none;image:url(:/img/piano/quantize_hover);}"
        "QPushButton:pressed{border:none;image:url(:/img/piano/quantize_press);}"));
    horizontal->addWidget(quantize_btn_);
    // The expanding spacer takes up the spare width, which keeps the button at the left edge.
    horizontal->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    new ZLToolTiper(quantize_btn_, 0, tr("量化"), QString());
    // Without a controller the button is shown but a click does nothing. With one, the controller
    // is also the connection's context, so the pointer held by the lambda is not used after the
    // controller is destroyed.
    if (controller_ != nullptr) {
        // Gated like the K key: while the transport forbids edits the model is being read.
        connect(quantize_btn_, &QPushButton::clicked, controller_, [controller = controller_] {
            if (AudioControl::GetInstance()->CanOperate()) {
                controller->QuanTizeSelectedNotes();
            }
        });
    }
    // And like the K key it rests while MIDI recording or its record mode is on.
    AudioControl* transport = AudioControl::GetInstance();
    // The signal below reports later changes, so the starting state has to be read here.
    quantize_btn_->setEnabled(transport->IsMidiRecordOff());
    connect(transport, &AudioControl::MidiRecordStatus, quantize_btn_,
            [button = quantize_btn_] { button->setEnabled(AudioControl::GetInstance()->IsMidiRecordOff()); });
}

}  // namespace zerlin
