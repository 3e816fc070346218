#include "works/project/nrbf/internal/nrbf_object_graph.h"

namespace QNrbf {

const Value* ClassObject::Member(QStringView name) const {
    const qsizetype index = meta->member_names.indexOf(name);
    if (index < 0 || static_cast<size_t>(index) >= members.size()) {
        return nullptr;
    }
    return &members[static_cast<size_t>(index)];
}

bool ObjectGraph::Add(qint32 id, Object object) {
    if (objects_.contains(id)) {
        return false;
    }
    objects_.insert(id, std::move(object));
    return true;
}

const Object* ObjectGraph::Find(qint32 id) const {
    const auto it = objects_.constFind(id);
    return it == objects_.constEnd() ? nullptr : &it.value();
}

}  // namespace QNrbf
