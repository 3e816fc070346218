#pragma once
// Turns the object graph of a legacy project stream into the legacy project model.
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <optional>

#include "works/project/nrbf/internal/nrbf_object_graph.h"

namespace QNrbf {

class ZLAppModel;

/// Reads the graph by the legacy model's class and member names (see README.md beside
/// QNrbfStream). Throws NrbfError when the graph does not have the model's shape.
/// One call at a time.
class LegacyModelMapper {
public:
    /// `element_budget` caps how many list entries the model may receive in all; the stream's
    /// size is a safe cap, since a real entry takes at least one byte of it.
    LegacyModelMapper(const ObjectGraph& graph, qsizetype element_budget)
        : graph_(graph), budget_(element_budget) {}

    void Map(ZLAppModel* model);

private:
    /// The positions of the members a record is read by, looked up again only when the class
    /// changes: the records of one list share theirs.
    template <size_t N>
    class Members {
    public:
        explicit Members(const std::array<QStringView, N>& names) : names_(names) {}
        const std::array<qsizetype, N>& Of(const ClassMeta& meta) {
            if (&meta != meta_) {
                meta_ = &meta;
                for (size_t i = 0; i < N; ++i) {
                    index_[i] = meta.IndexOf(names_[i]);
                }
            }
            return index_;
        }

    private:
        std::array<QStringView, N> names_;
        const ClassMeta* meta_ = nullptr;
        std::array<qsizetype, N> index_{};
    };

    Object Resolve(const Value& value) const;
    Object ClassOf(const Value& value) const;
    /// Member `index` of a class object; refuses -1 (a member the class lacks).
    Value MemberAt(const Object& object, qsizetype index) const;
    Value MemberOf(const Object& object, QStringView name) const;
    Value PrimitiveAt(const Object& object, qsizetype index, PrimitiveType type) const;
    qint32 Int32At(const Object& object, qsizetype index) const;
    qint32 Int32Member(const Object& object, QStringView name) const;
    double DoubleMember(const Object& object, QStringView name) const;
    bool BoolMember(const Object& object, QStringView name) const;
    QString StringAt(const Object& object, qsizetype index);

    /// The entries of a list value (a plain array or a generic list); a null list has none.
    struct Entries {
        std::optional<Object> items;
        qint64 size = 0;
    };
    /// Room worth making for the entries: those the stream holds (null runs left out), at most
    /// the list's size.
    qsizetype ReserveHint(const Entries& entries) const;
    Entries EntriesOf(const Value& list) const;
    /// Calls `visit` with each entry, nullptr for a null entry.
    template <typename Visit> void ForEachEntry(const Entries& entries, Visit visit);
    /// The same, refusing null entries: value-type lists never hold one.
    template <typename Visit> void ForEachRecord(const Entries& entries, Visit visit);

    const ObjectGraph& graph_;
    qsizetype budget_;
    /// Strings by object id: a text the stream names again and again (a lyric) is decoded once
    /// and shared.
    QHash<qint32, QString> strings_;
};

}  // namespace QNrbf
