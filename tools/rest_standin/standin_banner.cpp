/*
 * Makes the content of a demo banner in memory: a drawn PNG and a ZIP archive with one project
 * file that holds a short sung phrase. MakeBanner joins the parts; it builds the project through
 * the editor's own work classes and serialises it, then packs it with ZipArchive. ZipArchive also
 * takes other lists of entries and reports failure by an empty array.
 */
#include "rest_standin/standin_banner.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <memory>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include "works/bean/beat.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"

namespace zerlin::standin {

namespace {

// Names the folder in the archive, the project file inside it and the banner's project, so the
// three agree.
constexpr char kProjectName[] = "zerlin_banner_demo";
// The stand-in's first singer, the one a new work starts with.
constexpr char kSingerId[] = "f532206c-47de-4103-9017-cbb91b3f9366";

struct DemoNote {
    int key;
    const char* lyric;
    const char* pinyin;
};

// A short phrase of our own, one beat each.
constexpr std::array<DemoNote, 8> kPhrase{{{60, "欢", "huan"},
                                           {62, "迎", "ying"},
                                           {64, "来", "lai"},
                                           {67, "到", "dao"},
                                           {69, "歌", "ge"},
                                           {67, "声", "sheng"},
                                           {64, "世", "shi"},
                                           {62, "界", "jie"}}};

QByteArray ProjectFile(const QString& name) {
    // Positions and lengths are in ticks, 480 to a beat.
    constexpr int kBeat = 480;
    auto work = std::make_shared<Work>();
    work->AddTempo(0, 100.0f);
    work->AddBeat(0, 4, 4);
    work->AddTone(0, QStringLiteral("C大调"));
    // The 4 extra beats are two of rest before the phrase and two after it: (8 + 4) * 480 = 5760
    // ticks, three bars of 4/4.
    const int end = static_cast<int>(kPhrase.size() + 4) * kBeat;
    // Eight more beats follow the pattern, so the work lasts 9600 ticks, five full bars.
    work->set_duration(end + 8 * kBeat);
    auto voice = std::make_shared<SingTrack>(QStringLiteral("#7B61FF"), QString::fromLatin1(kSingerId));
    voice->set_name(QStringLiteral("Lumi"));
    auto pattern = std::make_shared<SingPattern>(0, end);
    for (size_t i = 0; i < kPhrase.size(); ++i) {
        // Shifted by the two beats of rest: the first note starts at 960, the last at 4320 and
        // ends at 4800, inside the pattern's 5760.
        auto note = std::make_shared<Note>(static_cast<int>(i + 2) * kBeat, kBeat, kPhrase[i].key);
        note->set_lyric(QString::fromUtf8(kPhrase[i].lyric));
        note->SetPronunciation(QString::fromLatin1(kPhrase[i].pinyin));
        pattern->AddNote(note);
    }
    voice->AddPattern(pattern);
    work->AddTrack(voice);
    proto::AppModel model;
    // A fixed path inside: the file is the same bytes wherever it is made.
    ProjectFileManager::WorkToModel(work, (name + QStringLiteral(".zrlp3")).toStdString(), &model);
    const std::string bytes = model.SerializeAsString();
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QByteArray BannerPicture() {
    QImage image(180, 290, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor("#4B2FD1"));
    sky.setColorAt(1, QColor("#FF3A3A"));
    // Covers the whole image, which is needed because a new QImage holds undefined pixels.
    painter.fillRect(image.rect(), sky);
    // A staff with a few notes on it.
    painter.setPen(QPen(QColor(255, 255, 255, 90), 2));
    // Lines lie at y = 70, 84, 98, 112 and 126. The heads below are placed to fit: 119, 105 and 91
    // fall midway between two lines, 98 sits on one.
    for (int line = 0; line < 5; ++line) {
        painter.drawLine(14, 70 + line * 14, 166, 70 + line * 14);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    const std::array<QPointF, 4> heads{{{40, 119}, {75, 105}, {110, 91}, {145, 98}}};
    for (const QPointF& head : heads) {
        painter.drawEllipse(head, 9, 7);
        painter.drawRect(QRectF(head.x() + 6, head.y() - 44, 3, 44));
    }
    QPainterPath wave;
    wave.moveTo(0, 210);
    for (int x = 0; x <= 180; x += 10) {
        // Alternates around y = 210: 228 at x = 0, 192 at x = 10, 228 again at x = 20.
        wave.lineTo(x, 210 + 18 * ((x / 10) % 2 == 0 ? 1 : -1));
    }
    // The brush of the note heads is still set; without this the zigzag would be filled, not just
    // outlined.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 160), 3));
    painter.drawPath(wave);
    // Painting has to end before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

QByteArray ZipArchive(const QList<QPair<QString, QByteArray>>& entries) {
    // One fixed time stamp: the same entries make the same bytes at every start.
    const QDateTime stamp(QDate(2025, 1, 1), QTime(0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate)) {
        return {};
    }
    for (const auto& [name, data] : entries) {
        QuaZipFile file(&zip);
        QuaZipNewInfo info(name);
        info.dateTime = stamp;
        // A short write counts as a failure too, so a cut-off entry never ends up in a returned
        // archive.
        if (!file.open(QIODevice::WriteOnly, info) || file.write(data) != data.size()) {
            return {};
        }
        // An archive takes one entry at a time, so each is closed before the next is opened.
        file.close();
    }
    zip.close();
    // Closing writes the archive's directory, so the error can be judged only afterwards, and
    // bytes is incomplete before that.
    return zip.getZipError() == 0 ? bytes : QByteArray();
}

Banner MakeBanner() {
    Banner banner;
    banner.project_name = QString::fromLatin1(kProjectName);
    banner.picture_png = BannerPicture();
    // Gives zerlin_banner_demo/zerlin_banner_demo.zrlp3; ZIP entries use a forward slash on every
    // platform.
    const QString entry = banner.project_name + QLatin1Char('/') + banner.project_name + QStringLiteral(".zrlp3");
    banner.archive_zip = ZipArchive({{entry, ProjectFile(banner.project_name)}});
    return banner;
}

}  // namespace zerlin::standin
