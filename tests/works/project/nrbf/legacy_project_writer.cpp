/*
 * Turns a project spec into the bytes of an NRBF (.NET binary serialization) stream, preceded by
 * two length-prefixed strings. The root record holds references to three lists whose bodies are
 * queued, and a first-in, first-out queue then writes those bodies, which may queue more. Object
 * ids come from one counter, and tables of class names and strings already written let later
 * records point back to the first. Values must go out in the order their members were declared,
 * since the stream carries no names beside them.
 */
#include "works/project/nrbf/legacy_project_writer.h"

#include <QHash>

#include <deque>
#include <functional>

#include "works/project/nrbf/nrbf_writer.h"

namespace zerlin::testing {

namespace {

// Shares one id space with the objects: the root takes 1, the library 2, and next_id_ starts at 3.
constexpr qint32 kLibrary = 2;
const QString kLibraryName = QStringLiteral("ZerlinLegacy, Version=2.0.0.0, Culture=neutral, PublicKeyToken=null");

// The result is used as the member's declared type, as the list record's class name and as its key
// in metadata_, so all three agree.
QString ListOf(const QString& element) {
    return QStringLiteral("System.Collections.Generic.List`1[[Zerlin.Model.%1, %2]]").arg(element, kLibraryName);
}

// Capacity of a .NET list after adding `size` items one by one.
qint32 Capacity(qint32 size) {
    // Doubling from 4 would give an empty list four slots; an empty list that was not added to has
    // a zero-length array.
    if (size == 0) {
        return 0;
    }
    qint32 capacity = 4;
    // For 5 items the capacity goes from 4 to 8; for exactly 4 it stays 4.
    while (capacity < size) {
        capacity *= 2;
    }
    return capacity;
}

class ProjectWriter {
public:
    QByteArray Write(const LegacyProjectSpec& spec) {
        w_.LengthPrefixed(spec.magic).LengthPrefixed(spec.version);
        w_.Header(1).Library(kLibrary, kLibraryName);
        w_.ClassWithMembersAndTypes(1, QStringLiteral("Zerlin.Model.ZLAppModel"),
                                    {NrbfMember::SystemClass(QStringLiteral("TempoList"), ListOf("ZLTempo")),
                                     NrbfMember::SystemClass(QStringLiteral("BeatList"), ListOf("ZLBeat")),
                                     NrbfMember::SystemClass(QStringLiteral("TrackList"), ListOf("ZLITrack"))},
                                    kLibrary);
        // The three calls follow the member order of the root record, because each writes its
        // reference at once. They take ids 3, 4 and 5.
        DeferList(QStringLiteral("ZLTempo"), static_cast<qint32>(spec.tempos.size()), [this, &spec](qint32 i) {
            const auto& tempo = spec.tempos[i];
            Record(QStringLiteral("ZLTempo"), {NrbfMember::Int32("Id"), NrbfMember::Int32("Pos"),
                                               NrbfMember::Int32("Tempo")});
            // The position in the list serves as Id; the spec gives only the other two values.
            w_.Int32(i).Int32(tempo[0]).Int32(tempo[1]);
        });
        DeferList(QStringLiteral("ZLBeat"), static_cast<qint32>(spec.beats.size()), [this, &spec](qint32 i) {
            const auto& beat = spec.beats[i];
            Record(QStringLiteral("ZLBeat"), {NrbfMember::Int32("Id"), NrbfMember::Int32("BarIndex"),
                                              NrbfMember::Int32("Numerator"), NrbfMember::Int32("Denominator")});
            w_.Int32(i).Int32(beat[0]).Int32(beat[1]).Int32(beat[2]);
        });
        DeferList(QStringLiteral("ZLITrack"), static_cast<qint32>(spec.tracks.size()), [this, &spec](qint32 i) {
            const LegacyTrackSpec& track = spec.tracks[i];
            if (track.kind == LegacyTrackSpec::Kind::kNull) {
                w_.Null();
                return;
            }
            if (track.kind == LegacyTrackSpec::Kind::kRepeat) {
                // Points to the latest track that got an id of its own, so for a track, a null and
                // a repeat, the third slot refers to the first track. The same object then appears
                // twice in the list.
                w_.Reference(last_track_id_);
                return;
            }
            const qint32 id = NewId();
            last_track_id_ = id;
            w_.Reference(id);
            // Holds a reference into the spec, which stays valid because the queue is drained
            // before Write returns.
            pending_.push_back([this, &track, id] { WriteTrack(id, track); });
        });
        // A body may queue further bodies, such as a list its items array and a track its note
        // list, so this runs until the queue is empty rather than for a fixed count.
        while (!pending_.empty()) {
            auto next = std::move(pending_.front());
            pending_.pop_front();
            next();
        }
        w_.MessageEnd();
        return w_.bytes();
    }

private:
    qint32 NewId() { return next_id_++; }

    qint32 last_track_id_ = 0;

    // A class instance: the first of its class carries the member types, later ones refer to it.
    void Record(const QString& name, const QList<NrbfMember>& members) {
        // Both forms of the record take a fresh id; known.value() only names the instance that
        // carries the member types.
        const qint32 id = NewId();
        const auto known = metadata_.constFind(name);
        if (known != metadata_.constEnd()) {
            w_.ClassWithId(id, known.value());
            return;
        }
        metadata_.insert(name, id);
        w_.ClassWithMembersAndTypes(id, QStringLiteral("Zerlin.Model.") + name, members, kLibrary);
    }

    void String(const QString& text) {
        // Tested before the lookup because a null QString compares equal to an empty one: null
        // becomes a null record, while an empty text is written as a string object.
        if (text.isNull()) {
            w_.Null();
            return;
        }
        const auto known = strings_.constFind(text);
        if (known != strings_.constEnd()) {
            w_.Reference(known.value());
            return;
        }
        const qint32 id = NewId();
        // The first use writes the text, and a second note with the same lyric only refers to it.
        strings_.insert(text, id);
        w_.ObjectString(id, text);
    }

    // A generic list member: a reference now, the list and its items array later.
    void DeferList(const QString& element, qint32 size, std::function<void(qint32)> item) {
        // The id is taken now so that the reference and the queued body agree, whatever is
        // numbered in between.
        const qint32 list_id = NewId();
        w_.Reference(list_id);
        pending_.push_back([this, element, size, item, list_id] {
            const QString name = ListOf(element);
            // Looked up when the body is written, not when it is queued, so the id referred to
            // belongs to a record already in the stream.
            const auto known = metadata_.constFind(name);
            if (known != metadata_.constEnd()) {
                w_.ClassWithId(list_id, known.value());
            } else {
                metadata_.insert(name, list_id);
                w_.SystemClassWithMembersAndTypes(
                    list_id, name,
                    {NrbfMember::Class("_items", "Zerlin.Model." + element + "[]", kLibrary),
                     NrbfMember::Int32("_size"), NrbfMember::Int32("_version")});
            }
            const qint32 items_id = NewId();
            // These are _items, _size and _version; the version equals the size, as if it had
            // risen once per added item.
            w_.Reference(items_id).Int32(size).Int32(size);
            pending_.push_back([this, element, size, item, items_id] { Items(items_id, element, size, item); });
        });
    }

    void Items(qint32 id, const QString& element, qint32 size, const std::function<void(qint32)>& item) {
        const qint32 capacity = Capacity(size);
        w_.ClassArray(id, capacity, "Zerlin.Model." + element, kLibrary);
        for (qint32 i = 0; i < size; ++i) {
            item(i);
        }
        // The array is declared at full capacity, so unused slots must be filled: 5 items in 8
        // slots leave a run of 3 nulls.
        if (capacity > size) {
            w_.NullMultiple(capacity - size);
        }
    }

    void WriteTrack(qint32 id, const LegacyTrackSpec& track) {
        if (track.kind == LegacyTrackSpec::Kind::kAudio) {
            // This class is not entered in metadata_, so an audio track carries its member types
            // in full each time.
            w_.ClassWithMembersAndTypes(id, QStringLiteral("Zerlin.Model.ZLAudioTrack"),
                                        {NrbfMember::Double("Volume"), NrbfMember::String("Name")}, kLibrary);
            w_.Double(track.volume);
            String(track.name);
            return;
        }
        const QString name = QStringLiteral("ZLSingingTrack");
        const auto known = metadata_.constFind(name);
        if (known != metadata_.constEnd()) {
            w_.ClassWithId(id, known.value());
        } else {
            metadata_.insert(name, id);
            w_.ClassWithMembersAndTypes(
                id, QStringLiteral("Zerlin.Model.ZLSingingTrack"),
                {NrbfMember::Double("Volume"), NrbfMember::Double("Pan"), NrbfMember::String("Name"),
                 NrbfMember::Bool("Mute"), NrbfMember::Bool("Solo"),
                 NrbfMember::SystemClass("NoteList", ListOf("ZLNote")),
                 NrbfMember::Class("UserPitchLine", "Zerlin.Model.ZLPitchPoint[]", kLibrary)},
                kLibrary);
        }
        w_.Double(track.volume).Double(track.pan);
        String(track.name);
        w_.Bool(track.mute).Bool(track.solo);
        // Only the reference goes out here, which keeps NoteList in its place before
        // UserPitchLine; the notes follow from the queue.
        DeferList(QStringLiteral("ZLNote"), static_cast<qint32>(track.notes.size()), [this, &track](qint32 i) {
            const LegacyNoteSpec& note = track.notes[i];
            Record(QStringLiteral("ZLNote"), {NrbfMember::Int32("Start"), NrbfMember::Int32("Length"),
                                              NrbfMember::Int32("Key"), NrbfMember::String("Lyric"),
                                              NrbfMember::Int32("Skip")});
            w_.Int32(note.start).Int32(note.length).Int32(note.key);
            String(note.lyric);
            w_.Int32(note.skip);
        });
        // An absent line is a null member, while a present but empty one is an array of length 0.
        if (!track.pitch_line) {
            w_.Null();
            return;
        }
        // The pitch line is a plain array, written in place.
        const QList<LegacyPointSpec>& points = *track.pitch_line;
        // Sized to the exact number of points, with no spare slots to fill, unlike the items array
        // of a list.
        w_.ClassArray(NewId(), static_cast<qint32>(points.size()), QStringLiteral("Zerlin.Model.ZLPitchPoint"),
                      kLibrary);
        for (const LegacyPointSpec& point : points) {
            Record(QStringLiteral("ZLPitchPoint"), {NrbfMember::Int32("Tick"), NrbfMember::Int32("Value")});
            w_.Int32(point.tick).Int32(point.value);
        }
    }

    NrbfWriter w_;
    qint32 next_id_ = 3;
    // Class name to the id of its first written instance.
    QHash<QString, qint32> metadata_;
    QHash<QString, qint32> strings_;
    std::deque<std::function<void()>> pending_;
};

}  // namespace

// A new writer for each call, since ids, known classes and known strings hold for one stream only.
QByteArray WriteLegacyProject(const LegacyProjectSpec& spec) { return ProjectWriter().Write(spec); }

}  // namespace zerlin::testing
