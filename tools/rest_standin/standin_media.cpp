#include "rest_standin/standin_media.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "synthesis_standin/standin_service.h"
#include "synthesis_standin/phrase_request.h"
#include "synthesis_standin/synthesis_answers.h"

namespace zerlin::standin {

namespace {

constexpr int kSampleRate = 44100;

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray Wav(const std::vector<float>& samples) {
    const std::string wav = synthesis_answers::WavFile(samples, kSampleRate);
    return QByteArray(wav.data(), static_cast<qsizetype>(wav.size()));
}

// Puts the most significant byte first, the order MIDI files need: 480 in two bytes becomes 01 E0.
// Bits that do not fit in `bytes` are dropped.
void AppendBigEndian(QByteArray& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// MIDI's variable-length number: seven bits per byte, with the high bit set on each byte but the
// last. It is built from the low end, so later groups go in front: 480 leaves 60 hex, then 3 gives
// 83, hence 83 60. Zero still yields one byte.
void AppendVariableLength(QByteArray& out, uint32_t value) {
    QByteArray groups(1, static_cast<char>(value & 0x7F));
    while ((value >>= 7) != 0) {
        groups.prepend(static_cast<char>(0x80 | (value & 0x7F)));
    }
    out.append(groups);
}

}  // namespace

QByteArray PortraitPng(QColor top, QColor bottom, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, size);
    background.setColorAt(0, top);
    background.setColorAt(1, bottom);
    painter.fillRect(image.rect(), background);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 220));
    // All measures are in tenths of the side, so the figure scales with it: at size 200 the head
    // is centred at (100, 80) and is 72 wide and 80 high.
    const double unit = size / 10.0;
    painter.drawEllipse(QPointF(5 * unit, 4 * unit), 1.8 * unit, 2.0 * unit);
    QPainterPath shoulders;
    // Reaches down to 11.6 units, past the picture's edge at 10, so the figure is cut off there
    // like a bust.
    shoulders.addRoundedRect(QRectF(1.8 * unit, 6.6 * unit, 6.4 * unit, 5 * unit), 2.4 * unit, 2.4 * unit);
    painter.drawPath(shoulders);
    painter.end();
    return Png(image);
}

QByteArray TrackBackgroundPng(QColor color) {
    constexpr int kWidth = 480;
    constexpr int kHeight = 80;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fade(0, 0, kWidth, 0);
    fade.setColorAt(0, color);
    // Only the alpha differs at the far end, so the fade leads to transparency and not to another
    // colour.
    QColor clear = color;
    clear.setAlpha(0);
    fade.setColorAt(1, clear);
    painter.fillRect(image.rect(), fade);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 10));
    // Starts one height left of the picture, because each line leans right by that much on its way
    // up; the first one ends in the top left corner.
    for (int x = -kHeight; x < kWidth; x += 40) {
        painter.drawLine(x, kHeight, x + kHeight, 0);
    }
    painter.end();
    return Png(image);
}

QByteArray SungPhraseWav(const QString& font, const QList<MelodyNote>& notes, double bpm) {
    std::vector<synthesis_standin::PhraseNote> phrase;
    for (const MelodyNote& note : notes) {
        // Beats become seconds here: 2 beats at 120 bpm last 1 s.
        phrase.push_back({note.syllable != nullptr ? note.syllable : "la", note.pitch, note.beats * 60.0 / bpm});
    }
    constexpr double kLeadSeconds = 0.1;
    const std::string wav = synthesis_standin::StandinSynthesisService::SingWave(synthesis_standin::PhraseWaveRequest(
        synthesis_standin::PhraseScore(phrase, kLeadSeconds), font.toStdString()));
    return QByteArray(wav.data(), static_cast<qsizetype>(wav.size()));
}

QByteArray SilentWav(double seconds) {
    return Wav(std::vector<float>(static_cast<size_t>(std::lround(seconds * kSampleRate)), 0.0f));
}

QByteArray DrumLoopWav(double bpm, int bars, int beats_per_bar) {
    const double beat_seconds = 60.0 / bpm;
    const int beats = bars * beats_per_bar;
    const auto total = static_cast<size_t>(std::lround(beats * beat_seconds * kSampleRate));
    std::vector<float> samples(total, 0.0F);
    uint32_t noise = 0x2545F491u;   // fixed seed: the same loop every run
    // Mixes a sound into the loop from a given time. Hits add up where they overlap, and one that
    // would run past the end is cut, so the loop keeps its exact length.
    const auto add_hit = [&](double at_seconds, auto&& voice, double length_seconds) {
        const auto start = static_cast<size_t>(std::lround(at_seconds * kSampleRate));
        const auto length = static_cast<size_t>(length_seconds * kSampleRate);
        for (size_t i = 0; i < length && start + i < total; ++i) {
            samples[start + i] += voice(static_cast<double>(i) / kSampleRate);
        }
    };
    // A xorshift generator scaled to about -1 to 1. Its state must not be zero, or it would stay
    // zero.
    const auto next_noise = [&noise] {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<float>(noise) / 2147483648.0F - 1.0F;
    };
    for (int beat = 0; beat < beats; ++beat) {
        const double at = beat * beat_seconds;
        add_hit(at, [](double t) {
            // The phase is the integral of a frequency that falls from 110 Hz towards 50 Hz, which
            // keeps the sweep free of jumps.
            const double sweep = 2 * std::numbers::pi * (50.0 * t + 60.0 * (1 - std::exp(-t * 30)) / 30);
            return static_cast<float>(0.8 * std::exp(-t * 9) * std::sin(sweep));
        }, 0.35);
        if (beat % 2 == 1) {
            // Snare and hi-hat draw from the same noise sequence, so changing the order of the
            // hits changes the bytes of the loop.
            add_hit(at, [&](double t) { return static_cast<float>(0.35 * std::exp(-t * 22)) * next_noise(); }, 0.2);
        }
        for (int half = 0; half < 2; ++half) {
            add_hit(at + half * beat_seconds / 2,
                    [&](double t) { return static_cast<float>(0.12 * std::exp(-t * 70)) * next_noise(); }, 0.05);
        }
    }
    return Wav(samples);
}

QByteArray MelodyMidi(const QList<MelodyNote>& notes, double bpm) {
    constexpr int kTicksPerBeat = 480;
    QByteArray track;
    AppendVariableLength(track, 0);
    track.append("\xFF\x51\x03", 3);   // tempo
    // Microseconds per beat: 120 bpm gives 500000, written 07 A1 20.
    AppendBigEndian(track, static_cast<uint32_t>(std::lround(60'000'000.0 / bpm)), 3);
    for (const MelodyNote& note : notes) {
        const auto ticks = static_cast<uint32_t>(std::lround(note.beats * kTicksPerBeat));
        AppendVariableLength(track, 0);
        track.append(static_cast<char>(0x90));
        track.append(static_cast<char>(note.pitch));
        track.append(static_cast<char>(96));
        // The length is the wait before the note's end; the next note then starts after a wait of
        // 0, so notes follow without gaps.
        AppendVariableLength(track, ticks);
        track.append(static_cast<char>(0x80));
        track.append(static_cast<char>(note.pitch));
        track.append(static_cast<char>(0));
    }
    AppendVariableLength(track, 0);
    // The explicit length matters: the last byte is zero and would otherwise end the string early.
    track.append("\xFF\x2F\x00", 3);   // end of track
    QByteArray file("MThd", 4);
    AppendBigEndian(file, 6, 4);
    AppendBigEndian(file, 0, 2);   // format 0
    AppendBigEndian(file, 1, 2);   // one track
    AppendBigEndian(file, kTicksPerBeat, 2);
    file.append("MTrk", 4);
    AppendBigEndian(file, static_cast<uint32_t>(track.size()), 4);
    file.append(track);
    return file;
}

QString Md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

}  // namespace zerlin::standin
