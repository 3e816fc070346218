/*
 * Builds a fixed-size popup card for one singer and keeps the state of its play button. The
 * constructor lays out the widgets, connects the two buttons, then fills in whatever the singer
 * provides. A click on play flips playing_, changes the icon and emits a signal, while StStop
 * resets the same state silently for a stop that came from elsewhere. The destructor relies on
 * that flag to decide whether a stop still has to be announced.
 */
#include "view/singer/singer_intro_widget.h"

#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "view/theme/palette.h"
#include "works/bean/ai_singer.h"

namespace zerlin {
namespace {

const char* const kIdleIcon = ":/img/dialog/red_stop";
const char* const kPlayingIcon = ":/img/dialog/red_play";

}  // namespace

SingerIntroWidget::SingerIntroWidget(std::shared_ptr<AISinger> singer, QWidget* parent) : QWidget(parent) {
    // Must come first: the connections and texts below dereference the widgets made here.
    BuildForm();
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // The window has no background of its own; the strip and the body made in BuildForm supply
    // what is seen.
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing destroys the card, so whoever opened it must not use a plain pointer to it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    connect(jump_button_, &QPushButton::clicked, this, &SingerIntroWidget::OnJumpClicked);
    connect(play_button_, &QPushButton::clicked, this, &SingerIntroWidget::OnPlayClicked);

    // A null singer gives an empty card; artist_url_ then stays empty, which hides the link button
    // below.
    if (singer != nullptr) {
        name_->setText(singer->name());
        if (singer->metadata() != nullptr) {
            style_->setText(singer->metadata()->JoinTags(QStringLiteral("|")));
        }
        describe_->setText(singer->introduction());
        artist_url_ = singer->artist_url();
        const QString image = singer->GetOriginalImagePath();
        if (!image.isEmpty() && QFile::exists(image)) {
            head_img_btn_->setIcon(QIcon(QPixmap(image)));
        }
    }
    jump_button_->setVisible(!artist_url_.isEmpty());
    SetPlayIcon(QString::fromLatin1(kIdleIcon));
}

SingerIntroWidget::~SingerIntroWidget() {
    // Closing a playing card ends its audition.
    if (playing_) {
        // This still reaches its receivers, because QObject drops the connections in its own
        // destructor, which runs after this body. After StStop the flag is false and nothing is
        // sent.
        emit SlSingerIntroStop();
    }
}

void SingerIntroWidget::BuildForm() {
    setObjectName(QStringLiteral("zerlin__SingerIntroWidget"));
    // The heights add up: 220 less the 3 px strip and the body's 12 px top margin leaves 205, the
    // side of the picture. Across, 415 less the 12 px right margin and the 205 px picture leaves
    // 198 for the text column, or 168 inside its margins of 18 and 12.
    setFixedSize(415, 220);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("top_strip"));
    strip->setFixedHeight(3);
    strip->setMinimumWidth(200);
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral(
        "#top_strip{background-color:" THEME_ACCENT ";border-top-left-radius:4px;border-top-right-radius:4px;}"));
    outer->addWidget(strip);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("body"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("#body{background-color:" THEME_PANEL ";}"));
    outer->addWidget(body, 1);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 12, 12, 0);
    row->setSpacing(0);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(18, 0, 12, 24);
    column->setSpacing(8);
    name_ = new QLabel(body);
    name_->setObjectName(QStringLiteral("name"));
    name_->setWordWrap(false);
    name_->setStyleSheet(QStringLiteral("color:" THEME_TEXT_LIGHT ";font-size:30px;"));
    style_ = new QLabel(body);
    style_->setObjectName(QStringLiteral("style"));
    style_->setStyleSheet(QStringLiteral("color:" THEME_TEXT_LIGHT ";font-size:14px;"));
    describe_ = new QLabel(body);
    describe_->setObjectName(QStringLiteral("describe"));
    describe_->setWordWrap(true);
    describe_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // 10 px on the card was too small to read; the tags and this text are what the card is for.
    describe_->setStyleSheet(QStringLiteral("color:" THEME_TEXT_LIGHT ";font-size:12px;margin-right:10px;margin-top:5px;"));
    play_button_ = new QPushButton(tr("音色试听"), body);
    play_button_->setObjectName(QStringLiteral("play_button"));
    play_button_->setMaximumSize(66, 24);
    play_button_->setIconSize(QSize(10, 10));
    play_button_->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid " THEME_ACCENT ";border-radius:2px;color:" THEME_ACCENT ";font-size:10px;"
                       "text-align:right;padding-right:5px;background:transparent;}"));
    column->addWidget(name_, 2);
    column->addWidget(style_, 1);
    column->addWidget(describe_, 4);
    column->addWidget(play_button_, 2);
    row->addLayout(column, 1);

    auto* picture = new QWidget(body);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setFixedSize(205, 205);
    head_img_btn_ = new QPushButton(picture);
    head_img_btn_->setObjectName(QStringLiteral("head_img_btn"));
    // No layout manages the picture area, so positions are absolute. The link button is created
    // later and so is stacked above this one; it ends at x 201 and y 197, inside the 205 px
    // square.
    head_img_btn_->setGeometry(0, 0, 205, 205);
    head_img_btn_->setIconSize(QSize(205, 205));
    head_img_btn_->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
    jump_button_ = new QPushButton(tr("跳转到他/她的Harbelle主页"), picture);
    jump_button_->setObjectName(QStringLiteral("jump_button"));
    jump_button_->setGeometry(41, 177, 160, 20);
    jump_button_->setIcon(QIcon(QStringLiteral(":/img/dialog/marovia_icon")));
    jump_button_->setIconSize(QSize(10, 10));
    jump_button_->setStyleSheet(QStringLiteral(
        "QPushButton{border:1px solid " THEME_BORDER ";border-radius:9px;color:" THEME_TEXT_LIGHT ";font-size:11px;background:" THEME_PANEL ";}"));
    row->addWidget(picture, 0, Qt::AlignTop);
}

void SingerIntroWidget::SetPlayIcon(const QString& resource) {
    play_icon_ = resource;
    play_button_->setIcon(QIcon(resource));
    update();
}

void SingerIntroWidget::OnPlayClicked() {
    // State and icon change before the signal goes out, so a slot that reads is_playing() sees the
    // new value, and the effect of one that calls StStop is not overwritten on return.
    playing_ = !playing_;
    if (playing_) {
        SetPlayIcon(QString::fromLatin1(kPlayingIcon));
        emit SlSingerIntroPlay();
    } else {
        SetPlayIcon(QString::fromLatin1(kIdleIcon));
        emit SlSingerIntroStop();
    }
}

void SingerIntroWidget::StStop() {
    playing_ = false;
    SetPlayIcon(QString::fromLatin1(kIdleIcon));
}

void SingerIntroWidget::OnJumpClicked() {
    // Only an ASCII address survives unchanged; anything else becomes "?" and fails to open.
    const QUrl url(QString::fromUtf8(artist_url_.toLatin1()), QUrl::TolerantMode);
    // The address comes from the catalogue: only a web page goes to the system, never a local
    // file or another program's scheme.
    const QString scheme = url.scheme().toLower();
    // An address without a scheme gives an empty string here and is dropped as well.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return;
    }
    QDesktopServices::openUrl(url);
}

}  // namespace zerlin
