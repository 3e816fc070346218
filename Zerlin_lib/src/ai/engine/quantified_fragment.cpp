/*
 * Measures a fragment, cuts its share out of the score's curves and collects its lyrics. End()
 * drives the curve window, so a closing rest affects neither. Curves are filled by CopyCurves and
 * leave through TakeCurves.
 */
#include "ai/engine/quantified_fragment.h"

#include <algorithm>
#include <utility>

#include "ai/engine/quantified_score.h"
#include "works/bean/curve_container.h"

namespace zerlin {

double QuantifiedFragment::End() const {
    double end = start;
    for (const auto& syllable : syllables) {
        end += syllable->Duration();
    }
    // Syllables of 0.5 and 0.4 s and a 0.3 s rest from start 2 end at 2.9, not 3.2.
    if (!syllables.isEmpty() && syllables.last()->IsRest()) {
        end -= syllables.last()->Duration();
    }
    return end;
}

double QuantifiedFragment::CurveWindowEnd() const { return End() + QuantifiedScore::kCurveTail; }

void QuantifiedFragment::CopyCurves(const QuantifiedScore& score, int index, int count) {
    curves = std::make_shared<CurveContainer>(std::max(count, 0));
    for (int id = 0; id < CurveContainer::kCurveCount; ++id) {
        const QList<float> source = score.GetCurve(id);
        // Skips a missing curve too, as its size is 0; the target keeps its initial values.
        if (index < 0 || index >= source.size()) {
            continue;
        }
        QList<float>& target = curves->GetCurve(id);
        // With 100 frames wanted from index 950 of 1000, only 50 are copied.
        const qsizetype copied = std::min<qsizetype>(target.size(), source.size() - index);
        std::copy_n(source.cbegin() + index, copied, target.begin());
    }
}

QString QuantifiedFragment::GetText(TailText tail) const {
    qsizetype used = syllables.size();
    // A fragment of one or two syllables keeps its whole text even with kDrop.
    if (tail == TailText::kDrop && used > 2) {
        used -= 2;
    }
    QString text;
    for (qsizetype i = 0; i < used; ++i) {
        const auto& notes = syllables[i]->notes;
        if (notes.isEmpty()) {
            continue;
        }
        const QuantifiedNote& first = *notes.first();
        text += first.lyric.isEmpty() ? first.pronunciation : first.lyric;
    }
    return text;
}

std::shared_ptr<CurveContainer> QuantifiedFragment::TakeCurves() { return std::exchange(curves, nullptr); }

}  // namespace zerlin
