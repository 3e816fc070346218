/*
 * Stores the singer catalogue twice, as a list that keeps insertion order and as a hash by id, and
 * answers lookups from them. The name, font and image getters go through FindSinger, which holds
 * the lock only while it copies the shared pointer; the record is then read unlocked and stays
 * alive even if Clear runs meanwhile. For an unknown singer the name and model getters return the
 * id they were given.
 */
#include "works/bean/singer_list.h"

#include "util/singleton.h"

namespace zerlin {

namespace {

// `field` of the singer when it is set, else its `font`; the id itself for an unknown singer.
QString ModelOf(const std::shared_ptr<AISinger>& singer, const QString& singer_id,
                const QString& (AISinger::*field)() const) {
    if (!singer) {
        return singer_id;
    }
    // Calls the getter passed as a member pointer; the reference stays valid because the caller's
    // shared pointer keeps the record alive.
    const QString& model = ((*singer).*field)();
    return model.isEmpty() ? singer->font() : model;
}

}  // namespace

SingerList* SingerList::GetInstance() { return Singleton<SingerList>::GetInstance(); }

QList<std::shared_ptr<AISinger>> SingerList::singers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Detached here, under the lock, for the same reason as the pattern's segment map.
    QList<std::shared_ptr<AISinger>> snapshot = singers_;
    snapshot.detach();
    return snapshot;
}

bool SingerList::Append(const std::shared_ptr<AISinger>& singer) {
    if (!singer) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (byId_.contains(singer->id())) {
        return false;
    }
    // Both containers change under one lock: Count and singers() read the list while FindSinger
    // reads the hash, so they must hold the same records.
    byId_.insert(singer->id(), singer);
    singers_.append(singer);
    return true;
}

void SingerList::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    singers_.clear();
    byId_.clear();
}

int SingerList::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(singers_.size());
}

std::shared_ptr<AISinger> SingerList::FindSinger(const QString& singer_id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // QHash::value returns a default-constructed pointer, that is null, for an id not listed.
    return byId_.value(singer_id);
}

// Takes no lock here: FindSinger locks mutex_ itself, and std::mutex is not recursive.
bool SingerList::HasSinger(const QString& singer_id) const { return FindSinger(singer_id) != nullptr; }

bool SingerList::HasRapSinger() const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::shared_ptr<AISinger>& singer : singers_) {
        if (singer->is_rap()) {
            return true;
        }
    }
    return false;
}

QString SingerList::GetSingerName(const QString& singer_id) const {
    const std::shared_ptr<AISinger> singer = FindSinger(singer_id);
    return singer ? singer->name() : singer_id;
}

QString SingerList::GetSingerFont(const QString& singer_id) const {
    const std::shared_ptr<AISinger> singer = FindSinger(singer_id);
    return singer ? singer->font() : singer_id;
}

QString SingerList::GetPhoneAlignFont(const QString& singer_id) const {
    return ModelOf(FindSinger(singer_id), singer_id, &AISinger::phone_align_font);
}

QString SingerList::GetPitchFont(const QString& singer_id, const QString& method_id) const {
    const std::shared_ptr<AISinger> singer = FindSinger(singer_id);
    if (!singer) {
        return singer_id;
    }
    // A dedicated pitch font wins over the methods, whatever method_id says.
    if (!singer->pitch_font().isEmpty()) {
        return singer->pitch_font();
    }
    const QList<std::shared_ptr<SingingMethod>>& methods = singer->singing_methods();
    if (methods.isEmpty()) {
        return singer->font();
    }
    if (!method_id.isEmpty()) {
        for (const std::shared_ptr<SingingMethod>& method : methods) {
            if (method->id() == method_id) {
                return method->id();
            }
        }
    }
    // With methods "soft" and "loud", a method_id of "loud" has returned above; an empty id or "x"
    // gets "soft".
    return methods.first()->id();
}

QString SingerList::GetEnergyFont(const QString& singer_id) const {
    return ModelOf(FindSinger(singer_id), singer_id, &AISinger::energy_font);
}

QString SingerList::GetWaveFont(const QString& singer_id) const {
    return ModelOf(FindSinger(singer_id), singer_id, &AISinger::wave_font);
}

QString SingerList::GetSingerImagePath(const QString& singer_id) const {
    const std::shared_ptr<AISinger> singer = FindSinger(singer_id);
    if (!singer || singer->track_image_file().isEmpty()) {
        return SingerAvatarResource();
    }
    return singer->GetTrackImagePath();
}

QString SingerList::GetMetadataImagePath(const QString& singer_id) const {
    const std::shared_ptr<AISinger> singer = FindSinger(singer_id);
    // The tests run left to right, so the metadata is dereferenced only once both pointers are
    // known to be set.
    if (!singer || !singer->metadata() || singer->metadata()->track_background_file().isEmpty()) {
        return {};
    }
    return singer->GetMetadataImagePath();
}

}  // namespace zerlin
