/*
 * Holds the parsed update-check answer as plain values: a list of events, one release, and the
 * address and checksum of a tag file. BeanConvertUtils::JStr2AppUpdateInfo fills an AppUpdateInfo
 * through the setters and returns it by shared pointer. The setters store what they are given
 * without checking it, and parts missing from the answer keep their defaults, so an empty string
 * or a zero can simply mean that the answer did not say.
 */
#pragma once
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace zerlin {

/// One home-page event (banner) of the update answer; the home page gives the fields their meaning.
class AppEventInfo {
public:
    // The string getters return references into the object, valid only as long as it lives; copy
    // the value to keep it longer.
    const QString& image() const { return image_; }
    void set_image(const QString& image) { image_ = image; }
    const QString& uri() const { return uri_; }
    void set_uri(const QString& uri) { uri_ = uri; }
    const QString& zrlp_uri() const { return zrlp_uri_; }
    void set_zrlp_uri(const QString& uri) { zrlp_uri_ = uri; }
    const QString& zrlp_name() const { return zrlp_name_; }
    void set_zrlp_name(const QString& name) { zrlp_name_ = name; }
    const QString& zrlp_md5() const { return zrlp_md5_; }
    void set_zrlp_md5(const QString& md5) { zrlp_md5_ = md5; }

private:
    QString image_;
    QString uri_;
    QString zrlp_uri_;
    QString zrlp_name_;
    QString zrlp_md5_;
};

/// The latest release named by the update answer.
class AppReleaseInfo {
public:
    bool forced() const { return forced_; }
    void set_forced(bool forced) { forced_ = forced; }
    const QString& title() const { return title_; }
    void set_title(const QString& title) { title_ = title; }
    const QString& content() const { return content_; }
    void set_content(const QString& content) { content_ = content; }
    /// The installer's address, its suffix replaced by `package` when that is set.
    const QString& url() const { return url_; }
    // Stores the address as given. The suffix is replaced by the converter, so calling set_package
    // later does not change the address.
    void set_url(const QString& url) { url_ = url; }
    /// Invalid when the answer's date does not parse.
    const QDateTime& date() const { return date_; }
    // The answer carries no time of day, so a valid value stands for midnight local time.
    void set_date(const QDateTime& date) { date_ = date; }
    int size() const { return size_; }
    void set_size(int size) { size_ = size; }
    const QString& name() const { return name_; }
    void set_name(const QString& name) { name_ = name; }
    const QString& os() const { return os_; }
    void set_os(const QString& os) { os_ = os; }
    const QString& architecture() const { return architecture_; }
    void set_architecture(const QString& architecture) { architecture_ = architecture; }
    const QString& package() const { return package_; }
    void set_package(const QString& package) { package_ = package; }
    int build_id() const { return build_id_; }
    void set_build_id(int build_id) { build_id_ = build_id; }
    const QString& channel() const { return channel_; }
    void set_channel(const QString& channel) { channel_ = channel; }
    const QString& md5() const { return md5_; }
    void set_md5(const QString& md5) { md5_ = md5; }
    const QString& sha256() const { return sha256_; }
    void set_sha256(const QString& sha256) { sha256_ = sha256; }

private:
    // Comes from the top level of the answer, not from the release object that supplies the title,
    // content, address, date and size.
    bool forced_ = false;
    QString title_;
    QString content_;
    QString url_;
    QDateTime date_;
    int size_ = 0;
    QString name_;
    QString os_;
    QString architecture_;
    QString package_;
    int build_id_ = 0;
    QString channel_;
    QString md5_;
    QString sha256_;
};

/// The update-check answer: home-page events, the latest release and the AIGC tag file.
class AppUpdateInfo {
public:
    const QList<AppEventInfo>& events() const { return events_; }
    // Replaces the whole list, including events added earlier with AddEvent.
    void set_events(const QList<AppEventInfo>& events) { events_ = events; }
    // Appends, so the events keep the order they have in the answer.
    void AddEvent(const AppEventInfo& event) { events_.append(event); }
    const AppReleaseInfo& release() const { return release_; }
    void set_release(const AppReleaseInfo& release) { release_ = release; }
    const QString& ai_tag_url() const { return ai_tag_url_; }
    void set_ai_tag_url(const QString& url) { ai_tag_url_ = url; }
    /// Hexadecimal MD5 of the tag file.
    const QString& ai_tag_md5() const { return ai_tag_md5_; }
    void set_ai_tag_md5(const QString& md5) { ai_tag_md5_ = md5; }

private:
    QList<AppEventInfo> events_;
    // Without a release in the answer this stays default-made: not forced, empty texts, an invalid
    // date and zero numbers.
    AppReleaseInfo release_;
    // Filled together with the checksum, and only when the answer has an address; a checksum on
    // its own is ignored and both stay empty.
    QString ai_tag_url_;
    QString ai_tag_md5_;
};

}  // namespace zerlin

// Has to stand outside the namespace, because the macro specialises a Qt template; it lets a
// single event be held in a QVariant.
Q_DECLARE_METATYPE(zerlin::AppEventInfo)
