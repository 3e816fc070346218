#include "works/project/nrbf/internal/legacy_model_mapper.h"

#include <QHash>
#include <QSharedPointer>

#include "works/project/nrbf/zl_app_model.h"
#include "works/project/nrbf/zl_audio_track.h"
#include "works/project/nrbf/zl_singing_track.h"

namespace QNrbf {

namespace {

// "Zerlin.Legacy.ZLSingingTrack" → "ZLSingingTrack"; the namespace part is not checked.
QStringView SimpleName(const QString& full_name) {
    return QStringView(full_name).mid(full_name.lastIndexOf(QLatin1Char('.')) + 1);
}

bool IsGenericList(const ClassObject& object) {
    return object.meta->name.startsWith(QLatin1String("System.Collections.Generic.List`1"));
}

}  // namespace

const Object& LegacyModelMapper::Resolve(const Value& value) const {
    const auto* reference = std::get_if<ReferenceValue>(&value);
    if (reference == nullptr) {
        Corrupt();
    }
    const Object* object = graph_.Find(reference->id);
    if (object == nullptr) {
        Corrupt();  // refers to an object the stream never held
    }
    return *object;
}

const ClassObject& LegacyModelMapper::ClassOf(const Value& value) const {
    const auto* object = std::get_if<ClassObject>(&Resolve(value));
    if (object == nullptr) {
        Corrupt();
    }
    return *object;
}

const Value& LegacyModelMapper::MemberOf(const ClassObject& object, QStringView name) const {
    const Value* value = object.Member(name);
    if (value == nullptr) {
        Corrupt();
    }
    return *value;
}

const PrimitiveValue& LegacyModelMapper::PrimitiveMember(const ClassObject& object, QStringView name,
                                                         PrimitiveType type) const {
    const auto* value = std::get_if<PrimitiveValue>(&MemberOf(object, name));
    if (value == nullptr || value->type != type) {
        Corrupt();
    }
    return *value;
}

qint32 LegacyModelMapper::Int32Member(const ClassObject& object, QStringView name) const {
    return static_cast<qint32>(PrimitiveMember(object, name, PrimitiveType::kInt32).integer);
}

double LegacyModelMapper::DoubleMember(const ClassObject& object, QStringView name) const {
    return PrimitiveMember(object, name, PrimitiveType::kDouble).real;
}

bool LegacyModelMapper::BoolMember(const ClassObject& object, QStringView name) const {
    return PrimitiveMember(object, name, PrimitiveType::kBoolean).integer != 0;
}

QString LegacyModelMapper::StringMember(const ClassObject& object, QStringView name) const {
    const Value& value = MemberOf(object, name);
    if (std::holds_alternative<NullValue>(value)) {
        return QString();
    }
    const auto* text = std::get_if<StringObject>(&Resolve(value));
    if (text == nullptr) {
        Corrupt();
    }
    return graph_.Text(*text);
}

template <typename Visit>
void LegacyModelMapper::ForEachEntry(const Value& list, Visit visit) {
    if (std::holds_alternative<NullValue>(list)) {
        return;
    }
    const Object& object = Resolve(list);
    const ArrayObject* items = std::get_if<ArrayObject>(&object);
    qint64 size = items != nullptr ? items->length : 0;
    if (items == nullptr) {
        const auto* generic = std::get_if<ClassObject>(&object);
        if (generic == nullptr || !IsGenericList(*generic)) {
            Corrupt();
        }
        items = std::get_if<ArrayObject>(&Resolve(MemberOf(*generic, u"_items")));
        size = Int32Member(*generic, u"_size");
        if (items == nullptr || size < 0 || size > items->length) {
            Corrupt();
        }
    }
    // Entries past the list's size are spare capacity and never visited.
    for (const Value& element : items->elements) {
        const qint64 span = std::holds_alternative<NullValue>(element) ? std::get<NullValue>(element).count : 1;
        for (qint64 i = 0; i < span && size > 0; ++i, --size) {
            if (--budget_ < 0) {
                Corrupt();
            }
            visit(std::holds_alternative<NullValue>(element) ? nullptr : &element);
        }
        if (size == 0) {
            break;
        }
    }
}

template <typename Visit>
void LegacyModelMapper::ForEachRecord(const Value& list, Visit visit) {
    ForEachEntry(list, [&](const Value* entry) {
        if (entry == nullptr) {
            Corrupt();
        }
        visit(ClassOf(*entry));
    });
}

void LegacyModelMapper::Map(ZLAppModel* model) {
    const ClassObject& root = ClassOf(ReferenceValue{graph_.root_id});
    if (SimpleName(root.meta->name) != u"ZLAppModel") {
        Corrupt();
    }
    ZLAppModel result;
    ForEachRecord(MemberOf(root, u"TempoList"), [&](const ClassObject& record) {
        result.tempos.append(ZLTempo{Int32Member(record, u"Pos"), Int32Member(record, u"Tempo")});
    });
    ForEachRecord(MemberOf(root, u"BeatList"), [&](const ClassObject& record) {
        result.beats.append(ZLBeat{Int32Member(record, u"BarIndex"), Int32Member(record, u"Numerator"),
                                   Int32Member(record, u"Denominator")});
    });
    // A track object the list names twice maps to one model track, so the model keeps the
    // stream's identities and the import can tell.
    QHash<qint32, QSharedPointer<ZLITrack>> mapped;
    ForEachEntry(MemberOf(root, u"TrackList"), [&](const Value* entry) {
        if (entry == nullptr) {
            result.tracks.append(QSharedPointer<ZLITrack>());
            return;
        }
        const ClassObject& record = ClassOf(*entry);  // refuses anything but a reference to a record
        const qint32 id = std::get<ReferenceValue>(*entry).id;
        if (const auto known = mapped.constFind(id); known != mapped.constEnd()) {
            result.tracks.append(known.value());
            return;
        }
        const QStringView kind = SimpleName(record.meta->name);
        if (kind == u"ZLAudioTrack") {
            result.tracks.append(mapped.insert(id, QSharedPointer<ZLAudioTrack>::create()).value());
            return;
        }
        if (kind != u"ZLSingingTrack") {
            Corrupt();
        }
        auto track = QSharedPointer<ZLSingingTrack>::create();
        track->volume = DoubleMember(record, u"Volume");
        track->pan = DoubleMember(record, u"Pan");
        track->name = StringMember(record, u"Name");
        track->mute = BoolMember(record, u"Mute");
        track->solo = BoolMember(record, u"Solo");
        ForEachRecord(MemberOf(record, u"NoteList"), [&](const ClassObject& note_record) {
            ZLNote note;
            note.start = Int32Member(note_record, u"Start");
            note.length = Int32Member(note_record, u"Length");
            note.key = Int32Member(note_record, u"Key");
            note.lyric = StringMember(note_record, u"Lyric");
            note.skip = Int32Member(note_record, u"Skip");
            track->notes.append(std::move(note));
        });
        const Value& pitch_line = MemberOf(record, u"UserPitchLine");
        if (!std::holds_alternative<NullValue>(pitch_line)) {
            track->user_pitch_line = std::make_unique<QList<ZLPitchPoint>>();
            ForEachRecord(pitch_line, [&](const ClassObject& point) {
                track->user_pitch_line->append(ZLPitchPoint{Int32Member(point, u"Tick"), Int32Member(point, u"Value")});
            });
        }
        result.tracks.append(mapped.insert(id, track).value());
    });
    *model = std::move(result);
}

}  // namespace QNrbf
