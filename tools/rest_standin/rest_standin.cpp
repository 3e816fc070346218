/*
 * Answers the editor's REST calls from memory: a fixed catalogue of singers and materials is built
 * once, then each request is matched by path and answered with JSON, plain text or a stored file.
 * The constructor draws and synthesises the media through AddFile, which gives every file a path
 * made from its MD5, and the catalogue keeps those paths. Answer is the single entry point from
 * the server; it picks a handler, checks the method and logs one line. Logins run as a chain: the
 * open API or the browser redirect hands out platform tokens, the platform login swaps one for own
 * tokens plus the catalogue, and the refresh calls renew either kind. Tokens are recognised by
 * shape alone, so the state kept between requests is the file store, the uploads and the open QR
 * keys.
 */
#include "rest_standin/rest_standin.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrlQuery>
#include <QUuid>

#include "rest_standin/standin_media.h"

namespace zerlin::standin {

namespace {

constexpr char kOpenApiAnonymous[] = "/openapi/music/basic/oauth2/login/anonymous";
// Second step of the QR login: needs the anonymous token from the first and hands out the key that
// the third call polls with.
constexpr char kOpenApiQrKey[] = "/openapi/music/basic/user/oauth2/qrcodekey/get/v2";
constexpr char kOpenApiQrResult[] = "/openapi/music/basic/oauth2/device/login/qrcode/get";
// Serves two calls: the bare path is the browser login with its redirect query, while anything
// after the last slash is taken as a platform token. Answer has to tell them apart in that order.
constexpr char kBrowserLogin[] = "/union/login/";
constexpr char kPlatformRefresh[] = "/union/refresh/";

// Tokens carry their kind, so the stand-in needs no user table and a token from an earlier run
// of it is still accepted after a restart: anonymous "an-", platform "ma-"/"mr-", own "oa-"/"or-".
QString NewToken(const char* kind) {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
    return QString::fromLatin1(kind) + QString::fromLatin1(bytes.toHex());
}

bool IsToken(const QString& text, const char* kind) {
    // Anchored at both ends, so the rest after the prefix must be exactly 32 lowercase hex digits.
    // "ma-" with 32 digits passes as "ma-" but not as "mr-", which keeps an access token from
    // working as a refresh token.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    const QString prefix = QString::fromLatin1(kind);
    return text.startsWith(prefix) && hex.match(text.mid(prefix.size())).hasMatch();
}

HttpScript Json(int status, const QJsonObject& object) {
    HttpScript script;
    script.status = status;
    script.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    script.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return script;
}

// The added newline ends the line for someone who calls the address from a terminal.
HttpScript Text(int status, const QByteArray& text) {
    HttpScript script;
    script.status = status;
    script.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    script.body = text + "\n";
    return script;
}

/// The open API answers problems inside its envelope, so the login dialog shows the reason.
HttpScript OpenApiError(const QString& message) {
    // HTTP status 200 with code 400 inside: the failure is in the JSON, not in the status line.
    return Json(200, {{"code", 400}, {"message", message}});
}

// Malformed JSON, or JSON that is not an object, gives an empty object. Callers then read empty
// strings and zeros from it, so their own checks on the values also cover a broken body.
QJsonObject ObjectOf(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

/// The body of the form-data part named `name`; empty when there is none.
QByteArray FormPart(const RecordedHttpRequest& request, const QByteArray& name) {
    // The boundary comes from the header because each client picks its own. Without one the body
    // cannot be split, and the result is the same empty array as for a missing part.
    const QByteArray type = request.Header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0) {
        return {};
    }
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"')) {
        // Quotes may surround the boundary but are not part of it: for "abc" with its quotes the
        // closing one is at index 4, so mid(1, 3) gives abc.
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    }
    const QByteArray delimiter = "--" + boundary;
    const QByteArray& body = request.body;
    qsizetype start = body.indexOf(delimiter);
    while (start >= 0) {
        // After the closing delimiter these two bytes are its trailing dashes instead of a CRLF.
        // No further header end or delimiter follows there, so the check below ends the search.
        const qsizetype head = start + delimiter.size() + 2;  // past the CRLF
        const qsizetype head_end = body.indexOf("\r\n\r\n", head);
        const qsizetype next = body.indexOf("\r\n" + delimiter, head);
        // A header end beyond the next delimiter belongs to a later part; using it would mix the
        // headers of one part with the content of another.
        if (head_end < 0 || next < 0 || head_end > next) {
            return {};
        }
        if (body.mid(head, head_end - head).contains("name=\"" + name + "\"")) {
            // Skips the four bytes of the blank line and stops before the CRLF that belongs to the
            // delimiter. The content must be exact to the byte, since AnswerTask files an upload
            // under its MD5 and the client asks for it by that hash.
            return body.mid(head_end + 4, next - head_end - 4);
        }
        // Steps over the CRLF so that start points at the dashes of the delimiter again, as it did
        // after the first search.
        start = next + 2;
    }
    return {};
}

/// The audio with every sample silent: a WAV keeps its header and gets zero data; anything else
/// becomes 10 s of silence.
QByteArray Silenced(const QByteArray& audio) {
    const qsizetype data = audio.indexOf("data");
    // The RIFF header takes 12 bytes, so a data chunk cannot begin earlier. The last condition
    // keeps the byte count below from going negative when the file ends inside the chunk header.
    if (audio.startsWith("RIFF") && data >= 12 && data + 8 <= audio.size()) {
        QByteArray silent = audio;
        // Samples start 8 bytes after the chunk name: 4 for the name, 4 for the size. With "data"
        // at 36 in a file of 1044 bytes, bytes 44 to 1043 become zero; the length stays the same,
        // so the sizes in the header still hold.
        silent.replace(data + 8, audio.size() - data - 8, QByteArray(audio.size() - data - 8, '\0'));
        return silent;
    }
    return SilentWav(10.0);
}

/// The path as logged: the token in a login or refresh address becomes "***".
QByteArray LoggedPath(const QByteArray& path) {
    for (const QByteArray& prefix : {QByteArray(kBrowserLogin), QByteArray(kPlatformRefresh)}) {
        // The size check leaves the bare login path readable in the log, as it carries no token.
        if (path.startsWith(prefix) && path.size() > prefix.size()) {
            return prefix + "***";
        }
    }
    return path;
}

QJsonObject Status(const char* label, const char* background) {
    return {{"background-color", background},
            {"color", "#FFFFFF"},
            {"image", ""},
            {"label", label},
            {"location", QJsonArray{0, 0}}};
}

}  // namespace

// Fills the whole catalogue before returning; the port is opened separately by Listen. Only paths
// are stored here, because the base address is not settled until then when the system picks the
// port. UrlOf joins the two while a reply is being made.
RestStandin::RestStandin(LogSink log) : log_(std::move(log)) {
    server_.SetRecording(false);
    // The responder holds this object's address, so the object must stay where it is; the class is
    // not copyable for that reason too.
    server_.SetResponder([this](const RecordedHttpRequest& request) { return Answer(request); });

    struct Look {
        QColor top;
        QColor bottom;
    };
    const auto portrait = [this](const Look& look, int size) {
        return AddFile("img", "png", "image/png", PortraitPng(look.top, look.bottom, size));
    };
    const auto sung = [this](const char* font, const QList<MelodyNote>& notes) {
        return AddFile("audio", "wav", "audio/wav", SungPhraseWav(QString::fromLatin1(font), notes, 100));
    };
    // The first singer is the one a new work starts with.
    singers_ = {
        {"f532206c-47de-4103-9017-cbb91b3f9366", "lumi", "Lumi", "Female", 20, false, {"流行", "甜美"},
         "New", {}, {}, {}, {}, "#7B61FF"},
        {"0b6f4c1e-2d4a-4e8b-9c35-6a1f0d2e7b41", "orin", "Orin", "Male", 24, false, {"民谣", "温暖"},
         "Hot", {}, {}, {}, {}, "#2EA8FF"},
        {"5d2c9a70-8e1b-4f63-a0d4-37b9c6e15f28", "vesper", "Vesper", "Female", 22, true, {"说唱", "律动"},
         "Hot", {}, {}, {}, {}, "#FF7A45"},
        {"c8e41f37-6b0d-4a92-8f5e-12d7a3b96c04", "tarn", "Tarn", "Male", 27, false, {"摇滚", "力量"},
         "", {}, {}, {}, {}, "#36CFC9"},
    };
    // Looks, phrases and singers_ run in parallel by index. A new singer needs an entry in both
    // lists, or the loop below reads past their end.
    const QList<Look> looks = {{QColor("#9E8CFF"), QColor("#4B2FD1")},
                               {QColor("#7FD0FF"), QColor("#1565C0")},
                               {QColor("#FFB38A"), QColor("#D4380D")},
                               {QColor("#87E8DE"), QColor("#08979C")}};
    // Each singer's audition sings a line of its own.
    const QList<QList<MelodyNote>> phrases = {{{64, 1, "tian"}, {67, 1, "kong"}, {69, 2, "lan"}},
                                              {{55, 1, "feng"}, {57, 1, "chui"}, {60, 2, "guo"}},
                                              {{62, 0.5, "shuo"}, {62, 0.5, "chu"}, {65, 0.5, "xin"}, {62, 1.5, "sheng"}},
                                              {{52, 1, "xing"}, {55, 1, "guang"}, {59, 2, "liang"}}};
    // Fills the four paths left empty in the table above.
    for (int i = 0; i < singers_.size(); ++i) {
        Singer& singer = singers_[i];
        singer.avatar_path = portrait(looks.at(i), 160);
        // The large portrait uses the same two colours in reverse order, at twice the size of the
        // avatar.
        singer.original_path = portrait({looks.at(i).bottom, looks.at(i).top}, 320);
        singer.background_path = AddFile("img", "png", "image/png", TrackBackgroundPng(QColor(singer.color)));
        singer.sample_path = sung(singer.font, phrases.at(i));
    }
    user_avatar_path_ = portrait({QColor("#FFD666"), QColor("#FA8C16")}, 120);
    chatter_avatar_path_ = portrait({QColor("#B7EB8F"), QColor("#389E0D")}, 120);

    const auto loop = [this](double bpm, int bars) {
        return AddFile("material", "wav", "audio/wav", DrumLoopWav(bpm, bars, 4));
    };
    // The note lengths add up to 4 beats, one bar. The material's segments {2, 2} split them into
    // 0.5 + 0.5 + 1 and 0.5 + 0.5 + 1, so notes and segments must be changed together.
    const QList<MelodyNote> flow_a = {{60, 0.5, "yi"}, {60, 0.5, "er"}, {62, 1, "san"},
                                      {64, 0.5, "si"}, {62, 0.5, "wu"}, {60, 1, "liu"}};
    // Again 4 beats, split by segments {1, 1, 2}: 0.25 + 0.25 + 0.5, then 0.5 + 0.5, then the long
    // last note.
    const QList<MelodyNote> flow_b = {{67, 0.25, "kuai"}, {67, 0.25, "yi"}, {67, 0.5, "dian"},
                                      {64, 0.5, "gen"}, {65, 0.5, "shang"}, {67, 2, "lai"}};
    const QByteArray beat_a = loop(90, 2);
    const QByteArray beat_b = loop(120, 2);
    // The length in seconds is bars * 4 beats * 60 / bpm: 2 bars at 120 give 4 s, 1 bar at 100
    // gives 2.4 s. A beat uses one WAV both as the material and as its sample, while a flow offers
    // a MIDI file and has a sung WAV to listen to.
    materials_ = {
        {"beat", "晚风律动", "Lo-fi", 90, 2, 2 * 4 * 60.0 / 90, {}, beat_a, beat_a},
        {"beat", "轻快节拍", "流行", 120, 2, 2 * 4 * 60.0 / 120, {}, beat_b, beat_b},
        {"flow", "平稳八分", "说唱", 95, 1, 4 * 60.0 / 95, {2, 2},
         AddFile("material", "mid", "audio/midi", MelodyMidi(flow_a, 95)),
         AddFile("material", "wav", "audio/wav", SungPhraseWav(QStringLiteral("vesper"), flow_a, 95))},
        {"flow", "三连切分", "说唱", 100, 1, 4 * 60.0 / 100, {1, 1, 2},
         AddFile("material", "mid", "audio/midi", MelodyMidi(flow_b, 100)),
         AddFile("material", "wav", "audio/wav", SungPhraseWav(QStringLiteral("vesper"), flow_b, 100))},
    };
}

bool RestStandin::Listen(quint16 port) { return server_.Listen(port); }

QHash<QByteArray, QString> RestStandin::FileDigests() const {
    QHash<QByteArray, QString> digests;
    for (auto it = files_.cbegin(); it != files_.cend(); ++it) {
        digests.insert(it.key(), Md5Hex(it.value().bytes));
    }
    return digests;
}

QByteArray RestStandin::AddFile(const char* folder, const char* suffix, const QByteArray& content_type,
                                const QByteArray& bytes) {
    // The name follows from the content, so adding the same bytes again under the same folder and
    // suffix replaces an entry with an equal one. Repeated polls of a task therefore do not make
    // files_ grow, and a path keeps its meaning for the whole run.
    const QByteArray path = '/' + QByteArray(folder) + '/' + Md5Hex(bytes).toLatin1() + '.' + suffix;
    files_.insert(path, {content_type, bytes});
    return path;
}

// Most handlers run before the method is judged, and a 405 then replaces their answer. That works
// only for handlers without side effects; one that changes state must be called only when the
// method fits, as with the tasks and the open API below.
HttpScript RestStandin::Answer(const RecordedHttpRequest& request) {
    const QByteArray& path = request.path;
    const QByteArray& method = request.method;
    const bool get = method == "GET" || method == "HEAD";
    const bool post = method == "POST";
    HttpScript answer;
    bool known = true;
    bool method_fits = true;
    // The exact path must be tested before the prefix. Otherwise a browser login would reach
    // AnswerPlatformLogin with an empty token and get 401.
    if (path == kBrowserLogin) {
        method_fits = get;
        answer = AnswerBrowserLogin(request);
    } else if (path.startsWith(kBrowserLogin)) {
        method_fits = get;
        // sizeof counts the terminating zero, hence the minus one: what is left is the text after
        // the last slash.
        answer = AnswerPlatformLogin(path.mid(qsizetype(sizeof(kBrowserLogin)) - 1));
    } else if (path.startsWith(kPlatformRefresh)) {
        method_fits = get;
        answer = AnswerPlatformRefresh(path.mid(qsizetype(sizeof(kPlatformRefresh)) - 1));
    } else if (path == "/account/refresh") {
        method_fits = get;
        answer = AnswerAccountRefresh(request);
    } else if (path == "/chatter/chat") {
        method_fits = post;
        answer = AnswerChat(request);
    } else if (path == kFeedbackPath) {
        method_fits = post;
        answer = Json(200, {{"Status", "OK"}});
    } else if (path == "/version/update") {
        method_fits = get;
        // With forced false and no events, the reply carries release data but neither a compulsory
        // update nor a banner.
        const QJsonObject release{{"title", "Zerlin"}, {"content", ""}, {"url", ""}, {"date", "2026-12-01"}, {"size", 0}};
        const QJsonObject latest{{"release", release},
                                 {"name", "Zerlin"},
                                 {"os", QSysInfo::productType()},
                                 {"architecture", QSysInfo::currentCpuArchitecture()},
                                 {"package", ""},
                                 {"build_id", 42},
                                 {"channel", "local"},
                                 {"md5", ""},
                                 {"sha256", ""}};
        answer = Json(200, {{"forced", false}, {"events", QJsonArray{}}, {"latest", latest}});
    } else if (path == "/union/sounds") {
        method_fits = get;
        answer = AnswerSounds(request);
    } else if (path == "/tag/generate") {
        method_fits = get;
        // A new id for each call; the submit call below returns the id it was sent instead.
        answer = AnswerLabel(QUuid::createUuid().toString(QUuid::WithoutBraces));
    } else if (path == "/tag/submit") {
        method_fits = post;
        answer = AnswerLabel(ObjectOf(request.body).value(QLatin1String("aigc_id")).toString());
    } else if (path == "/admin/user/singer") {
        method_fits = get;
        answer = Json(200, {{"servers", QJsonArray{}}});
    } else if (path == "/utils/") {
        method_fits = get || post;
        // AnswerTask treats whatever is not a POST as a status query, so other methods must not
        // get there.
        answer = method_fits ? AnswerTask(request) : HttpScript{};
    } else if (path == "/diag/upload") {
        method_fits = post;
        answer = Json(200, {{"Status", "OK"}});
    } else if (path == kOpenApiAnonymous || path == kOpenApiQrKey || path == kOpenApiQrResult) {
        method_fits = post;
        // Guarded because these calls change qr_keys_: a GET could otherwise use up a key and
        // still be answered with 405.
        answer = post ? AnswerOpenApi(request) : HttpScript{};
    } else if (const auto file = files_.constFind(path); file != files_.cend()) {
        method_fits = get;
        answer.headers = {{"Content-Type", file->content_type}};
        answer.body = file->bytes;
    } else {
        known = false;
        answer = Text(404, "no such path on the local REST stand-in");
    }
    if (known && !method_fits) {
        answer = Text(405, "method not allowed");
    }
    // Built after the 405 check, so the log shows the status that is really sent.
    QString line = QString::fromLatin1(method + ' ' + LoggedPath(path) + ' ' + QByteArray::number(answer.status));
    if (!known) {
        line += QStringLiteral(" (unknown path)");
    }
    log_(line);
    return answer;
}

// A client uploads first, then asks with the MD5 of the same bytes as file_hash. The work is done
// during the status query, and since it depends only on the upload and the query, asking again
// gives the same paths.
HttpScript RestStandin::AnswerTask(const RecordedHttpRequest& request) {
    if (request.method == "POST") {
        const QByteArray audio = FormPart(request, "file");
        if (audio.isEmpty()) {
            return Text(400, "expected a form with a file part");
        }
        // Keyed by the MD5 computed here, so a second upload of the same audio just replaces the
        // first.
        task_uploads_.insert(Md5Hex(audio), audio);
        return Json(200, {{"Status", "OK"}});
    }
    const QUrlQuery query(QString::fromLatin1(request.query));
    const QString hash = query.queryItemValue(QStringLiteral("file_hash"));
    // The iterator is still used after the AddFile calls below. That holds because they change
    // files_ and leave task_uploads_ alone.
    const auto upload = task_uploads_.constFind(hash);
    if (upload == task_uploads_.cend()) {
        // The task's state travels in the JSON field; the HTTP status stays 200 for an unknown
        // hash.
        return Json(200, {{"status", 404}});
    }
    // Done at once: the vocals are the upload itself, the accompaniment is silence, and the
    // MIDI is always the same short melody.
    if (query.queryItemValue(QStringLiteral("task")) == QLatin1String("wavsplit")) {
        QString format = query.queryItemValue(QStringLiteral("file_format"));
        // Anything but wav becomes mp3, so no free text from the query gets into a path or a
        // content type.
        format = format == QLatin1String("wav") ? format : QStringLiteral("mp3");
        const QByteArray suffix = format.toLatin1();
        const QByteArray vocals = AddFile("task", suffix.constData(), "audio/" + suffix, *upload);
        const QByteArray accompaniment = AddFile("task", suffix.constData(), "audio/" + suffix, Silenced(*upload));
        return Json(200, {{"status", 200},
                          {"message", QJsonObject{{"vocals_url", UrlOf(vocals)}, {"accompany_url", UrlOf(accompaniment)}}}});
    }
    const QList<MelodyNote> melody = {{60, 1}, {62, 1}, {64, 1}, {65, 1}, {67, 2}, {64, 2}};
    // The MIDI travels as Base64 inside a JSON file, and the reply holds only that file's address.
    // The client thus makes one more request, which Answer serves from files_.
    const QJsonObject result{{"file_midi", QString::fromLatin1(MelodyMidi(melody, 100).toBase64())},
                             {"pitch", QJsonArray{}},
                             {"consonant_dur", QJsonArray{}}};
    const QByteArray json = AddFile("task", "json", "application/json",
                                    QJsonDocument(result).toJson(QJsonDocument::Compact));
    return Json(200, {{"status", 200}, {"message", QJsonObject{{"file_url", UrlOf(json)}}}});
}

// Checks run from general to specific: form type, common fields, their format, then what the
// single call needs. The three calls build on each other: anonymous token, QR key, result; the
// last two refuse a request without a token of the first kind.
HttpScript RestStandin::AnswerOpenApi(const RecordedHttpRequest& request) {
    if (!request.Header("Content-Type").startsWith("application/x-www-form-urlencoded")) {
        return OpenApiError(QStringLiteral("expected a form post"));
    }
    QHash<QString, QString> form;
    for (const auto& [key, value] : QUrlQuery(QString::fromLatin1(request.body)).queryItems(QUrl::FullyDecoded)) {
        // When a key appears twice, the last value wins.
        form.insert(key, value);
    }
    // Every signed form carries these; the signature itself is not checked (no key is needed).
    for (const char* field : {"appId", "signType", "timestamp", "device", "sign"}) {
        if (!form.contains(QLatin1String(field))) {
            return OpenApiError(QStringLiteral("missing field ") + QLatin1String(field));
        }
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
    if (form.value(QStringLiteral("signType")) != QLatin1String("RSA_SHA256") ||
        !digits.match(form.value(QStringLiteral("timestamp"))).hasMatch() ||
        !QJsonDocument::fromJson(form.value(QStringLiteral("device")).toUtf8()).isObject()) {
        return OpenApiError(QStringLiteral("bad signType, timestamp or device"));
    }
    // bizContent is JSON text inside a form field. If it is missing or broken, the values read
    // from it are empty or 0 and are judged by the checks below.
    const QJsonObject biz = ObjectOf(form.value(QStringLiteral("bizContent")).toUtf8());
    const QString app_id = form.value(QStringLiteral("appId"));
    const QString access_token = form.value(QStringLiteral("accessToken"));
    // Used by the anonymous login and the QR result; the QR key call does not compare the ids.
    const auto client_id_fits = [&] { return biz.value(QLatin1String("clientId")).toString() == app_id; };

    if (request.path == kOpenApiAnonymous) {
        if (!client_id_fits()) {
            return OpenApiError(QStringLiteral("clientId differs from appId"));
        }
        return Json(200, {{"code", 200}, {"data", QJsonObject{{"accessToken", NewToken("an-")}}}});
    }
    if (!IsToken(access_token, "an-")) {
        return OpenApiError(QStringLiteral("unknown accessToken"));
    }
    if (request.path == kOpenApiQrKey) {
        // The JSON types count too: type must be the number 2 and expiredKey the string "300". A
        // number 300 reads as an empty string here and is refused, as is a string "2", which reads
        // as 0.
        if (biz.value(QLatin1String("type")).toInt() != 2 || biz.value(QLatin1String("expiredKey")).toString() != "300") {
            return OpenApiError(QStringLiteral("bizContent needs type 2 and expiredKey \"300\""));
        }
        // 16 digits keep the code's text within the 44 bytes of the dialog's symbol.
        const QString key = NewToken("").left(16);
        // Remembered until its first poll; after a restart the set is empty, so older keys are
        // unknown, unlike older tokens.
        qr_keys_.insert(key);
        // Length of the code's text: a plain HTTP loopback base with a five-digit port takes 22
        // characters, "/qr?k=" takes 6 and the key 16, which makes 44. A longer path or key would
        // break the limit.
        const QString url = BaseUrl() + QStringLiteral("/qr?k=") + key;
        return Json(200, {{"code", 200}, {"data", QJsonObject{{"qrCodeUrl", url}, {"uniKey", key}}}});
    }
    if (!client_id_fits()) {
        return OpenApiError(QStringLiteral("clientId differs from appId"));
    }
    // Nobody scans here: a code handed out by this run counts as confirmed at its first poll.
    if (!qr_keys_.remove(biz.value(QLatin1String("key")).toString())) {
        return Json(200, {{"code", 200}, {"data", QJsonObject{{"status", 800}, {"msg", "二维码不存在或已过期"}}}});
    }
    const QJsonObject pair{{"accessToken", NewToken("ma-")}, {"refreshToken", NewToken("mr-")}};
    // The outer accessToken is an object that holds the pair, so the token itself lies at
    // data.accessToken.accessToken. AnswerPlatformRefresh puts its pair directly into data.
    return Json(200, {{"code", 200}, {"data", QJsonObject{{"status", 803}, {"msg", "授权登录成功"}, {"accessToken", pair}}}});
}

HttpScript RestStandin::AnswerBrowserLogin(const RecordedHttpRequest& request) const {
    // Only the editor's own listener on this machine may receive the tokens.
    static const QRegularExpression local(QStringLiteral("^http://(localhost|127\\.0\\.0\\.1):([0-9]{1,5})/?$"));
    const QString redirect =
        QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("redirect"), QUrl::FullyDecoded);
    const QRegularExpressionMatch match = local.match(redirect);
    // Without a match the captured text is empty and the port 0. Five digits can also spell 99999,
    // so the pattern alone is not enough and the range is checked too.
    const int port = match.captured(2).toInt();
    if (!match.hasMatch() || port < 1 || port > 65535) {
        return Text(400, "redirect must be http://localhost:<port>");
    }
    // Put together from the captured host and the parsed number instead of the given text, so
    // nothing else from the query reaches the Location header.
    const QString target = QStringLiteral("http://%1:%2/?token=%3&rt=%4")
                               .arg(match.captured(1))
                               .arg(port)
                               .arg(NewToken("ma-"), NewToken("mr-"));
    HttpScript script = Text(302, "redirecting to the editor");
    script.headers.append({"Location", target.toLatin1()});
    return script;
}

// Trades a platform token for own tokens. The token is judged by its kind and shape, so one issued
// before a restart still logs in.
HttpScript RestStandin::AnswerPlatformLogin(const QByteArray& token) const {
    if (!IsToken(QString::fromLatin1(token), "ma-")) {
        return Json(401, {{"message", "unknown token"}});
    }
    return Json(200, LoginReply());
}

HttpScript RestStandin::AnswerPlatformRefresh(const QByteArray& token) const {
    if (!IsToken(QString::fromLatin1(token), "mr-")) {
        return Json(401, {{"message", "unknown token"}});
    }
    // The token that was sent is not marked as used, since no list of tokens is kept; it remains
    // valid beside the new pair.
    const QJsonObject pair{{"accessToken", NewToken("ma-")}, {"refreshToken", NewToken("mr-")}};
    return Json(200, {{"code", 200}, {"data", pair}});
}

HttpScript RestStandin::AnswerAccountRefresh(const RecordedHttpRequest& request) const {
    const QByteArray bearer = request.Header("authorization");
    // Needs the own refresh token, "or-"; the access token "oa-" gets 401 here. "Bearer " with its
    // space is 7 characters, hence mid(7).
    if (!bearer.startsWith("Bearer ") || !IsToken(QString::fromLatin1(bearer.mid(7)), "or-")) {
        return Json(401, {{"message", "not logged in"}});
    }
    return Json(200, LoginReply());
}

HttpScript RestStandin::AnswerChat(const RecordedHttpRequest& request) const {
    const QJsonObject body = ObjectOf(request.body);
    // A body that is not a JSON object reads as empty text and ends in the 400 below, like text
    // made of spaces only.
    const QString text = body.value(QLatin1String("text")).toString();
    if (text.trimmed().isEmpty()) {
        return Json(400, {{"message", "text is empty"}});
    }
    // TraceId and chatter come back as they were sent, which lets the caller match the reply to
    // its question; MessageId is new each time.
    const QJsonObject metadata{{"TraceId", QString::fromLatin1(request.Header("TraceId"))},
                               {"MessageId", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"VtId", body.value(QLatin1String("chatter")).toString()}};
    // Quotes at most the first 200 characters, so a long question does not make a long reply.
    const QString reply = QStringLiteral("（本地试用）收到：“%1”。连上在线服务后，我会认真回答你。").arg(text.left(200));
    return Json(200, {{"message", reply}, {"metadata", metadata}});
}

HttpScript RestStandin::AnswerSounds(const RecordedHttpRequest& request) const {
    const QString type =
        QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
    QJsonArray sounds;
    for (const Material& material : materials_) {
        // No type means the whole list; a type that matches nothing gives an empty list with
        // status 200, not an error.
        if (type.isEmpty() || type == material.type) {
            sounds.append(MaterialJson(material));
        }
    }
    return Json(200, {{"sounds", sounds}});
}

HttpScript RestStandin::AnswerLabel(const QString& produce_id) const {
    return Json(200, {{"Label", "AI生成"},
                      {"ContentProducer", "zerlin-local"},
                      {"ProduceID", produce_id},
                      {"ReservedCode1", ""},
                      {"ContentPropagator", "zerlin-local"},
                      {"PropagateID", produce_id},
                      {"ReservedCode2", ""}});
}

// Shared by login and own refresh, so a refresh also brings the full catalogue and a new token
// pair. The addresses are built at this moment from the current base.
QJsonObject RestStandin::LoginReply() const {
    QJsonArray singers;
    for (const Singer& singer : singers_) {
        singers.append(SingerJson(singer));
    }
    const QJsonObject user{{"name", "试用用户"},
                           {"avatarImgUrl", UrlOf(user_avatar_path_)},
                           {"unionId", "local-user-1"},
                           {"vinylVipFlag", false}};
    const QJsonObject chatter{{"name", "小泽"}, {"image", UrlOf(chatter_avatar_path_)}};
    return {{"access_token", NewToken("oa-")},
            {"refresh_token", NewToken("or-")},
            {"user", user},
            {"chatters", QJsonArray{QJsonObject{{"zerlin-helper", chatter}}}},
            {"singers", singers}};
}

QJsonObject RestStandin::SingerJson(const Singer& singer) const {
    QJsonArray statuses;
    // An empty status gives an empty list, thus no badge. "New" is shown in green, and any other
    // text is shown as "Hot" in red.
    if (!singer.status.isEmpty()) {
        statuses.append(Status(singer.status == QLatin1String("New") ? "New" : "Hot",
                               singer.status == QLatin1String("New") ? "#52C41A" : "#FF3A3A"));
    }
    const QJsonObject metadata{
        {"rap", singer.rap},
        {"singing", true},
        {"tags", QJsonArray::fromStringList(singer.tags)},
        {"volume", 0},
        {"status", statuses},
        {"track-background", UrlOf(singer.background_path)},
        {"track-color", QJsonObject{{"code", singer.color}}},
        {"license",
         QJsonObject{{"content", "本地试用声音，仅供体验"}, {"from", "Zerlin"}, {"label", "试用"}, {"url", ""}}},
        {"style", QJsonArray{QJsonObject{{"id", "default"}, {"name", "标准"}}}}};
    return {{"id", singer.id},
            {"font", singer.font},
            {"name", singer.name},
            {"introduction", QStringLiteral("%1 是本地试用歌手。").arg(QLatin1String(singer.name))},
            {"artist_url", ""},
            {"track_image_url", UrlOf(singer.avatar_path)},
            {"track_image_original", UrlOf(singer.original_path)},
            {"metadata", metadata},
            {"age", singer.age},
            {"gender", singer.gender},
            {"sample_audio_url", UrlOf(singer.sample_path)}};
}

QJsonObject RestStandin::MaterialJson(const Material& material) const {
    // Hashes the stored bytes by path, so the digests match what a download delivers. For a beat
    // both paths are the same and so are both digests. A path that is not in files_ would yield
    // the digest of empty data, so materials must be added through AddFile first.
    const QString md5 = Md5Hex(files_.value(material.url_path).bytes);
    const QString sample_md5 = Md5Hex(files_.value(material.sample_path).bytes);
    QJsonArray segments;
    for (int segment : material.segments) {
        segments.append(segment);
    }
    const QJsonObject metadata{{"duration", QJsonObject{{"second", material.seconds}}},
                               {"bars", material.bars},
                               {"segments", segments},
                               {"md5", md5},
                               {"sample_md5", sample_md5},
                               {"file_size", files_.value(material.url_path).bytes.size()}};
    return {{"type", material.type},
            {"title", material.title},
            {"style", material.style},
            {"bpm", material.bpm},
            {"beat_x", 4},
            {"beat_y", 4},
            {"tone", "C大调"},
            {"author", "Zerlin"},
            {"sample_url", UrlOf(material.sample_path)},
            {"url", UrlOf(material.url_path)},
            {"metadata", metadata}};
}

}  // namespace zerlin::standin
