/*
 * Builds a ZLAppModel from an object graph that has already been read, following class and member
 * names down from the root object. Map drives the work: it walks the tempo, beat and track lists
 * through ForEachEntry and ForEachRecord, while small accessors turn each member into a number, a
 * flag or a string. A graph of the wrong shape ends in Corrupt(), which throws, so callers need no
 * error results. All list walks draw on one entry budget and all strings share one table; neither
 * is reset between calls of Map.
 */
#include "works/project/nrbf/internal/legacy_model_mapper.h"

#include <QHash>
#include <QSharedPointer>

#include "works/project/nrbf/zl_app_model.h"
#include "works/project/nrbf/zl_audio_track.h"
#include "works/project/nrbf/zl_singing_track.h"

namespace QNrbf {

namespace {

// Distinct texts worth sharing: lyrics are drawn from a few thousand characters.
constexpr qsizetype kMaxSharedStrings = 1 << 16;

// "Zerlin.Legacy.ZLSingingTrack" → "ZLSingingTrack"; the namespace part is not checked.
QStringView SimpleName(const QString& full_name) {
    // Without a dot lastIndexOf gives -1, so mid(0) keeps the whole name. The result is a view
    // into full_name, which must outlive it.
    return QStringView(full_name).mid(full_name.lastIndexOf(QLatin1Char('.')) + 1);
}

// Only the prefix is compared, because the element type follows it in the full name; a list of any
// element type passes.
bool IsGenericList(const ClassMeta& meta) {
    return meta.name.startsWith(QLatin1String("System.Collections.Generic.List`1"));
}

}  // namespace

// Null, primitive and run values are refused here, so a caller that accepts null must test for it
// first.
Object LegacyModelMapper::Resolve(const Value& value) const {
    if (!value.IsReference()) {
        Corrupt();
    }
    const std::optional<Object> object = graph_.Find(value.id());
    if (!object) {
        Corrupt();  // refers to an object the stream never held
    }
    return *object;
}

// Both class kinds pass. Their info is a class index, which is what graph_.Meta needs, so callers
// may look up the class at once.
Object LegacyModelMapper::ClassOf(const Value& value) const {
    const Object object = Resolve(value);
    if (!object.IsClass()) {
        Corrupt();
    }
    return object;
}

// ObjectGraph::MemberAt indexes without a range test, so the test is made here. The typed
// accessors all come through this method and can therefore pass on the -1 of IndexOf as it is.
Value LegacyModelMapper::MemberAt(const Object& object, qsizetype index) const {
    if (index < 0 || index >= graph_.Meta(object).member_names.size()) {
        Corrupt();
    }
    return graph_.MemberAt(object, index);
}

Value LegacyModelMapper::MemberOf(const Object& object, QStringView name) const {
    return MemberAt(object, graph_.Meta(object).IndexOf(name));
}

// The type must match exactly: a kInt16 member is not widened when kInt32 is asked for. Without
// the test, graph_.Real would quietly turn an integer member into 0.0.
Value LegacyModelMapper::PrimitiveAt(const Object& object, qsizetype index, PrimitiveType type) const {
    const Value value = MemberAt(object, index);
    if (!value.IsPrimitive() || value.type() != type) {
        Corrupt();
    }
    return value;
}

qint32 LegacyModelMapper::Int32At(const Object& object, qsizetype index) const {
    return static_cast<qint32>(graph_.Integer(PrimitiveAt(object, index, PrimitiveType::kInt32)));
}

qint32 LegacyModelMapper::Int32Member(const Object& object, QStringView name) const {
    return Int32At(object, graph_.Meta(object).IndexOf(name));
}

double LegacyModelMapper::DoubleMember(const Object& object, QStringView name) const {
    return graph_.Real(PrimitiveAt(object, graph_.Meta(object).IndexOf(name), PrimitiveType::kDouble));
}

bool LegacyModelMapper::BoolMember(const Object& object, QStringView name) const {
    return graph_.Integer(PrimitiveAt(object, graph_.Meta(object).IndexOf(name), PrimitiveType::kBoolean)) != 0;
}

// A null member gives a null QString, while a reference to anything but a string is refused. Not
// const, as it fills strings_.
QString LegacyModelMapper::StringAt(const Object& object, qsizetype index) {
    const Value value = MemberAt(object, index);
    if (value.IsNull()) {
        return QString();
    }
    const Object text = Resolve(value);
    if (text.kind != Object::Kind::kString) {
        Corrupt();
    }
    if (const auto known = strings_.constFind(value.id()); known != strings_.constEnd()) {
        return known.value();
    }
    QString decoded = graph_.Text(text);
    // A stream of texts that never repeat gains nothing from the table; it stops growing.
    if (strings_.size() < kMaxSharedStrings) {
        // QString is implicitly shared, so the table and the returned value use the same
        // characters.
        strings_.insert(value.id(), decoded);
    }
    return decoded;
}

LegacyModelMapper::Entries LegacyModelMapper::EntriesOf(const Value& list) const {
    if (list.IsNull()) {
        return {};
    }
    const Object object = Resolve(list);
    if (object.kind == Object::Kind::kArray) {
        // A plain array has no spare capacity: its length, null entries included, is the size.
        return {object, object.info};
    }
    if (!object.IsClass() || !IsGenericList(graph_.Meta(object))) {
        Corrupt();
    }
    // Resolve refuses null, so even an empty list must have its backing array.
    const Object items = Resolve(MemberOf(object, u"_items"));
    const qint64 size = Int32Member(object, u"_size");
    // The backing array is often longer than the list: an array of 8 with a _size of 5 yields five
    // entries. A _size above 8 would promise entries the array lacks.
    if (items.kind != Object::Kind::kArray || size < 0 || size > items.info) {
        Corrupt();
    }
    return {items, size};
}

// Example: a run of 4 records, a null run of 3 and one reference make a size of 8, but held goes
// 4, 4, 5 and the hint is 5. With a size of 3 the loop stops after the run and the minimum gives
// 3.
qsizetype LegacyModelMapper::ReserveHint(const Entries& entries) const {
    qint64 held = 0;
    for (qint32 slot = 0; entries.items && slot < entries.items->count && held < entries.size; ++slot) {
        const Value element = graph_.SlotAt(entries.items->start + slot);
        held += element.IsRun() ? graph_.Run(element.id()).count : element.IsNull() ? 0 : 1;
    }
    return static_cast<qsizetype>(std::min(held, entries.size));
}

template <typename Visit>
void LegacyModelMapper::ForEachEntry(const Entries& entries, Visit visit) {
    if (!entries.items) {
        return;
    }
    qint64 size = entries.size;
    // Entries past the list's size are spare capacity and never visited.
    for (qint32 slot = 0; slot < entries.items->count && size > 0; ++slot) {
        const Value element = graph_.SlotAt(entries.items->start + slot);
        // A run fills one slot but stands for several records, so a reference is made for each:
        // first_id 10 and count 3 give ids 10, 11 and 12.
        if (element.IsRun()) {
            const RecordRun& run = graph_.Run(element.id());
            for (qint32 i = 0; i < run.count && size > 0; ++i, --size) {
                if (--budget_ < 0) {
                    Corrupt();
                }
                // This reference lives for one pass of the loop, so a visitor must not keep the
                // pointer it is given.
                const Value record = Value::Reference(run.first_id + i);
                visit(&record);
            }
            continue;
        }
        const qint64 span = element.span();
        for (qint64 i = 0; i < span && size > 0; ++i, --size) {
            // Null entries are charged too, since a single slot can stand for a very long null
            // run. A budget of 3 allows three visits and throws before the fourth.
            if (--budget_ < 0) {
                Corrupt();
            }
            visit(element.IsNull() ? nullptr : &element);
        }
    }
}

template <typename Visit>
void LegacyModelMapper::ForEachRecord(const Entries& entries, Visit visit) {
    ForEachEntry(entries, [&](const Value* entry) {
        if (entry == nullptr) {
            Corrupt();
        }
        visit(ClassOf(*entry));
    });
}

void LegacyModelMapper::Map(ZLAppModel* model) {
    // The root id is wrapped as a reference so that it passes the same checks as a list entry.
    const Object root = ClassOf(Value::Reference(graph_.root_id));
    if (SimpleName(graph_.Meta(root).name) != u"ZLAppModel") {
        Corrupt();
    }
    // Everything is collected here and moved to *model at the very end, so a throw on the way
    // leaves *model as it was.
    ZLAppModel result;
    // Declared outside the lambda so that the positions survive from record to record. They come
    // in the order of the names: at[0] is Pos, at[1] is Tempo. A missing member shows up as -1 and
    // is refused when it is read.
    Members<2> tempo_members({u"Pos", u"Tempo"});
    ForEachRecord(EntriesOf(MemberOf(root, u"TempoList")), [&](const Object& record) {
        const auto& at = tempo_members.Of(graph_.Meta(record));
        result.tempos.append(ZLTempo{Int32At(record, at[0]), Int32At(record, at[1])});
    });
    Members<3> beat_members({u"BarIndex", u"Numerator", u"Denominator"});
    ForEachRecord(EntriesOf(MemberOf(root, u"BeatList")), [&](const Object& record) {
        const auto& at = beat_members.Of(graph_.Meta(record));
        result.beats.append(ZLBeat{Int32At(record, at[0]), Int32At(record, at[1]), Int32At(record, at[2])});
    });
    // A track object the list names twice maps to one model track, so the model keeps the
    // stream's identities and the import can tell.
    QHash<qint32, QSharedPointer<ZLITrack>> mapped;
    // These two sit outside the track walk, so tracks whose records share a class also share the
    // look-up.
    Members<5> note_members({u"Start", u"Length", u"Key", u"Lyric", u"Skip"});
    Members<2> point_members({u"Tick", u"Value"});
    ForEachEntry(EntriesOf(MemberOf(root, u"TrackList")), [&](const Value* entry) {
        // A null track keeps its place as a null pointer, so the tracks after it do not shift.
        // This is why the list is walked with ForEachEntry.
        if (entry == nullptr) {
            result.tracks.append(QSharedPointer<ZLITrack>());
            return;
        }
        const Object record = ClassOf(*entry);  // refuses anything but a reference to a record
        const qint32 id = entry->id();
        if (const auto known = mapped.constFind(id); known != mapped.constEnd()) {
            result.tracks.append(known.value());
            return;
        }
        const QStringView kind = SimpleName(graph_.Meta(record).name);
        // None of an audio track's members is read; a default-constructed track takes its place in
        // the list.
        if (kind == u"ZLAudioTrack") {
            result.tracks.append(mapped.insert(id, QSharedPointer<ZLAudioTrack>::create()).value());
            return;
        }
        // A track of any other class fails the whole mapping rather than being left out.
        if (kind != u"ZLSingingTrack") {
            Corrupt();
        }
        auto track = QSharedPointer<ZLSingingTrack>::create();
        track->volume = DoubleMember(record, u"Volume");
        track->pan = DoubleMember(record, u"Pan");
        track->name = StringAt(record, graph_.Meta(record).IndexOf(u"Name"));
        track->mute = BoolMember(record, u"Mute");
        track->solo = BoolMember(record, u"Solo");
        const Entries notes = EntriesOf(MemberOf(record, u"NoteList"));
        track->notes.reserve(ReserveHint(notes));
        ForEachRecord(notes, [&](const Object& note_record) {
            const auto& at = note_members.Of(graph_.Meta(note_record));
            ZLNote note;
            note.start = Int32At(note_record, at[0]);
            note.length = Int32At(note_record, at[1]);
            note.key = Int32At(note_record, at[2]);
            note.lyric = StringAt(note_record, at[3]);
            note.skip = Int32At(note_record, at[4]);
            track->notes.append(std::move(note));
        });
        const Value pitch_line = MemberOf(record, u"UserPitchLine");
        // A null pitch line leaves the pointer unset, whereas an empty one creates an empty list.
        // EntriesOf alone would make the two look alike.
        if (!pitch_line.IsNull()) {
            const Entries points = EntriesOf(pitch_line);
            track->user_pitch_line = std::make_unique<QList<ZLPitchPoint>>();
            track->user_pitch_line->reserve(ReserveHint(points));
            ForEachRecord(points, [&](const Object& point) {
                const auto& at = point_members.Of(graph_.Meta(point));
                track->user_pitch_line->append(ZLPitchPoint{Int32At(point, at[0]), Int32At(point, at[1])});
            });
        }
        result.tracks.append(mapped.insert(id, track).value());
    });
    *model = std::move(result);
}

}  // namespace QNrbf
