#pragma once
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

#include "works/bean/ai_singer.h"

namespace zerlin {

/// The singer catalogue: the AI singers in the order they were added, looked up by singer id.
/// One per process (GetInstance). The singer handle appends on the network thread while the
/// GUI and the rendering threads look singers up, so every member takes the list's mutex.
class SingerList {
public:
    static SingerList* GetInstance();

    SingerList() = default;
    SingerList(const SingerList&) = delete;
    SingerList& operator=(const SingerList&) = delete;

    /// A snapshot of the records, for iteration.
    QList<std::shared_ptr<AISinger>> singers() const;
    /// Adds the record unless one with the same id is already listed; the check and the append
    /// are one step under the lock, so two threads adding one id add it once. False for a null
    /// record or a repeated id.
    bool Append(const std::shared_ptr<AISinger>& singer);
    int Count() const;
    /// Empties the catalogue (a logout: the next account must not see these singers).
    void Clear();

    /// The first record whose id equals `singer_id` exactly (case-sensitive), or null.
    std::shared_ptr<AISinger> FindSinger(const QString& singer_id) const;
    bool HasSinger(const QString& singer_id) const;
    bool HasRapSinger() const;
    /// The singer's display name; the id itself when the catalogue lacks the singer.
    QString GetSingerName(const QString& singer_id) const;

    // Model names. An unknown singer answers its id itself.
    QString GetSingerFont(const QString& singer_id) const;
    /// Also the model of the rap-metadata request.
    QString GetPhoneAlignFont(const QString& singer_id) const;
    /// `pitch_font`; else the singing method with `method_id` (the first method when the id is
    /// empty or unknown); else `font`.
    QString GetPitchFont(const QString& singer_id, const QString& method_id) const;
    QString GetEnergyFont(const QString& singer_id) const;
    QString GetWaveFont(const QString& singer_id) const;

    // The rendering pipeline's names for the same lookups.
    QString GetPhoneAlignModelId(const QString& singer_id) const { return GetPhoneAlignFont(singer_id); }
    QString GetPitchModelId(const QString& singer_id, const QString& method_id) const {
        return GetPitchFont(singer_id, method_id);
    }
    QString GetEnergyModelId(const QString& singer_id) const { return GetEnergyFont(singer_id); }
    QString GetWaveModelId(const QString& singer_id) const { return GetWaveFont(singer_id); }

    /// The avatar's local path, or SingerAvatarResource() for an unknown singer or one without
    /// an avatar file name.
    QString GetSingerImagePath(const QString& singer_id) const;
    /// The list background's local path, or an empty text.
    QString GetMetadataImagePath(const QString& singer_id) const;

private:
    mutable std::mutex mutex_;
    QList<std::shared_ptr<AISinger>> singers_;
    // id → record, so a 2,000-singer login does not compare every id with every other.
    QHash<QString, std::shared_ptr<AISinger>> byId_;
};

}  // namespace zerlin
