#pragma once
// Turns the object graph of a legacy project stream into the legacy project model.
#include <QtGlobal>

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
    const Object& Resolve(const Value& value) const;
    const ClassObject& ClassOf(const Value& value) const;
    const Value& MemberOf(const ClassObject& object, QStringView name) const;
    const PrimitiveValue& PrimitiveMember(const ClassObject& object, QStringView name,
                                          PrimitiveType type) const;
    qint32 Int32Member(const ClassObject& object, QStringView name) const;
    double DoubleMember(const ClassObject& object, QStringView name) const;
    bool BoolMember(const ClassObject& object, QStringView name) const;
    QString StringMember(const ClassObject& object, QStringView name) const;

    /// Calls `visit` with each entry of a list value (a plain array or a generic list),
    /// nullptr for a null entry. A null list has no entries.
    template <typename Visit> void ForEachEntry(const Value& list, Visit visit);
    /// The same, refusing null entries: value-type lists never hold one.
    template <typename Visit> void ForEachRecord(const Value& list, Visit visit);

    const ObjectGraph& graph_;
    qsizetype budget_;
};

}  // namespace QNrbf
