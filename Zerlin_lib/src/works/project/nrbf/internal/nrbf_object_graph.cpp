#include "works/project/nrbf/internal/nrbf_object_graph.h"

#include <algorithm>

namespace QNrbf {

namespace {

// Values per block; a larger run gets a block of its own.
constexpr qsizetype kBlockValues = 64 * 1024;

}  // namespace

const Value* ClassObject::Member(QStringView name) const {
    const qsizetype index = meta->member_names.indexOf(name);
    if (index < 0 || index >= members.size) {
        return nullptr;
    }
    return members.data + index;
}

bool ObjectGraph::Add(qint32 id, Object object) {
    if (Find(id) != nullptr) {
        return false;
    }
    const auto index = static_cast<qint32>(objects_.size());
    // Ids are dense from 1 in a real stream; the table never grows past a few times the objects
    // held, so an id chosen to be huge goes to the hash instead.
    const size_t wanted = static_cast<size_t>(id) + 1;
    if (id >= 0 && wanted <= 2 * objects_.size() + 4096) {
        if (by_small_id_.size() < wanted) {
            by_small_id_.resize(std::max(wanted, 2 * by_small_id_.size()));
        }
        by_small_id_[static_cast<size_t>(id)] = index + 1;
    } else {
        by_other_id_.insert(id, index);
    }
    objects_.push_back(std::move(object));
    return true;
}

const Object* ObjectGraph::Find(qint32 id) const {
    if (id >= 0 && static_cast<size_t>(id) < by_small_id_.size()) {
        const qint32 slot = by_small_id_[static_cast<size_t>(id)];
        if (slot != 0) {
            return &objects_[static_cast<size_t>(slot - 1)];
        }
    }
    const auto it = by_other_id_.constFind(id);
    return it == by_other_id_.constEnd() ? nullptr : &objects_[static_cast<size_t>(it.value())];
}

Value* ObjectGraph::AllocateValues(qsizetype count) {
    if (count > kBlockValues) {
        blocks_.push_back(std::make_unique<Value[]>(static_cast<size_t>(count)));
        return blocks_.back().get();
    }
    if (block_ == nullptr || block_used_ + count > kBlockValues) {
        blocks_.push_back(std::make_unique<Value[]>(static_cast<size_t>(kBlockValues)));
        block_ = blocks_.back().get();
        block_used_ = 0;
    }
    Value* values = block_ + block_used_;
    block_used_ += count;
    return values;
}

const ClassMeta* ObjectGraph::Keep(std::unique_ptr<ClassMeta> meta) {
    metas_.push_back(std::move(meta));
    return metas_.back().get();
}

QString ObjectGraph::Text(const StringObject& string) const {
    return QString::fromUtf8(stream_.data() + string.offset, string.size);
}

}  // namespace QNrbf
