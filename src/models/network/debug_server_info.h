/*
 * Holds the data of server sets for testing the synthesis service, with plain getters and setters
 * and no parsing or checks. A DebugServerInfo points to its three stages and keeps a list of
 * singers; a singer may point to a DebugSingerConf, which in turn points to up to three small
 * model records. These links are shared pointers, so copying a set, a singer or a conf copies only
 * the pointers, and a later change to a stage or singer shows in both copies. Nothing here locks,
 * so callers have to order access from several threads.
 */
#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace zerlin {

/// One service stage of an internal server set. The three stages share their fields.
class DebugStageInfo {
public:
    const QString& endpoint() const { return endpoint_; }
    void set_endpoint(const QString& endpoint) { endpoint_ = endpoint; }
    const QStringList& types() const { return types_; }
    // Replaces the whole list rather than adding to it. QList is implicitly shared, so the copy
    // stays cheap until one side is changed.
    void set_types(const QStringList& types) { types_ = types; }
    const QString& version() const { return version_; }
    void set_version(const QString& version) { version_ = version; }
    const QString& description() const { return description_; }
    void set_description(const QString& description) { description_ = description; }
    const QStringList& owners() const { return owners_; }
    void set_owners(const QStringList& owners) { owners_ = owners; }

private:
    // Text and lists start empty, so isEmpty() is true both for a field that was left unset and
    // for one that was set to an empty value.
    QString endpoint_;
    QStringList types_;
    QString version_;
    QString description_;
    QStringList owners_;
};

// Separate types without members of their own, so the compiler refuses a DebugMeta1Info where
// set_meta0 is called. The base has no virtual functions and dynamic_cast cannot recover the stage
// from a base pointer; keep the concrete type where the stage matters.
class DebugMeta0Info final : public DebugStageInfo {};
class DebugMeta1Info final : public DebugStageInfo {};
class DebugWaveInfo final : public DebugStageInfo {};

class DebugSingerConfMeta0 {
public:
    const QString& phone() const { return phone_; }
    void set_phone(const QString& phone) { phone_ = phone; }
    const QString& pitch() const { return pitch_; }
    void set_pitch(const QString& pitch) { pitch_ = pitch; }

private:
    QString phone_;
    QString pitch_;
};

// The four values are independent text: setting one neither checks nor changes the others.
class DebugSingerConfMeta1 {
public:
    const QString& power() const { return power_; }
    void set_power(const QString& power) { power_ = power; }
    const QString& breath() const { return breath_; }
    void set_breath(const QString& breath) { breath_ = breath; }
    const QString& falsetto() const { return falsetto_; }
    void set_falsetto(const QString& falsetto) { falsetto_ = falsetto; }
    const QString& energy() const { return energy_; }
    void set_energy(const QString& energy) { energy_ = energy; }

private:
    QString power_;
    QString breath_;
    QString falsetto_;
    QString energy_;
};

class DebugSingerConfWave {
public:
    const QString& wave() const { return wave_; }
    void set_wave(const QString& wave) { wave_ = wave; }

private:
    QString wave_;
};

/// The models of one singer of a server set; a stage the answer leaves out stays null.
class DebugSingerConf {
public:
    // Only the pointer is constant here, not the record behind it: a holder can call the record's
    // setters, and the change shows wherever that record is shared.
    const std::shared_ptr<DebugSingerConfMeta0>& meta0() const { return meta0_; }
    void set_meta0(const std::shared_ptr<DebugSingerConfMeta0>& meta0) { meta0_ = meta0; }
    const std::shared_ptr<DebugSingerConfMeta1>& meta1() const { return meta1_; }
    void set_meta1(const std::shared_ptr<DebugSingerConfMeta1>& meta1) { meta1_ = meta1; }
    const std::shared_ptr<DebugSingerConfWave>& wave() const { return wave_; }
    void set_wave(const std::shared_ptr<DebugSingerConfWave>& wave) { wave_ = wave; }

private:
    std::shared_ptr<DebugSingerConfMeta0> meta0_;
    std::shared_ptr<DebugSingerConfMeta1> meta1_;
    std::shared_ptr<DebugSingerConfWave> wave_;
};

// A singer without a conf is a valid state, so a reader going from singer to conf to stage needs a
// null test at both steps.
class DebugSingerInfo {
public:
    const QString& name() const { return name_; }
    void set_name(const QString& name) { name_ = name; }
    const QString& description() const { return description_; }
    void set_description(const QString& description) { description_ = description; }
    const QString& example() const { return example_; }
    void set_example(const QString& example) { example_ = example; }
    /// Null when the answer has no "conf".
    const std::shared_ptr<DebugSingerConf>& conf() const { return conf_; }
    // Null is accepted and detaches the conf; the former one is destroyed once no other shared
    // pointer holds it.
    void set_conf(const std::shared_ptr<DebugSingerConf>& conf) { conf_ = conf; }

private:
    QString name_;
    QString description_;
    QString example_;
    std::shared_ptr<DebugSingerConf> conf_;
};

/// One internal server set for testing the synthesis service. `selected` is the server picker's,
/// false until it chooses the set.
class DebugServerInfo {
public:
    const QString& description() const { return description_; }
    void set_description(const QString& description) { description_ = description; }
    const std::shared_ptr<DebugMeta0Info>& meta0() const { return meta0_; }
    void set_meta0(const std::shared_ptr<DebugMeta0Info>& meta0) { meta0_ = meta0; }
    const std::shared_ptr<DebugMeta1Info>& meta1() const { return meta1_; }
    void set_meta1(const std::shared_ptr<DebugMeta1Info>& meta1) { meta1_ = meta1; }
    const std::shared_ptr<DebugWaveInfo>& wave() const { return wave_; }
    void set_wave(const std::shared_ptr<DebugWaveInfo>& wave) { wave_ = wave; }
    // The reference points into this set and ends with it. Iterate over a copy if singers may be
    // added meanwhile.
    const QList<std::shared_ptr<DebugSingerInfo>>& singers() const { return singers_; }
    // Drops the singers held so far: with [A, B] held, set_singers([C]) leaves [C], while
    // AddSinger(C) leaves [A, B, C].
    void set_singers(const QList<std::shared_ptr<DebugSingerInfo>>& singers) { singers_ = singers; }
    // Takes the pointer unchecked, so a null or repeated singer becomes an entry as well.
    void AddSinger(const std::shared_ptr<DebugSingerInfo>& singer) { singers_.append(singer); }
    const QString& source() const { return source_; }
    void set_source(const QString& source) { source_ = source; }
    bool selected() const { return selected_; }
    // Affects this set alone; keeping at most one set selected is up to the code that holds the
    // list.
    void set_selected(bool selected) { selected_ = selected; }

private:
    QString description_;
    std::shared_ptr<DebugMeta0Info> meta0_;
    std::shared_ptr<DebugMeta1Info> meta1_;
    std::shared_ptr<DebugWaveInfo> wave_;
    QList<std::shared_ptr<DebugSingerInfo>> singers_;
    QString source_;
    bool selected_ = false;
};

}  // namespace zerlin
