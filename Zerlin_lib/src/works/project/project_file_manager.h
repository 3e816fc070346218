#pragma once
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "works/project/save_failure.h"
#include "works/project/works_parse_error.h"
#include "zerlin_model.pb.h"

namespace zerlin {

class SingPattern;
class Work;
struct TrackEntry;
struct WireBudget;

/// Opens project files into new works and saves works as native project files (".zrlp3", one
/// serialised proto::AppModel). Holds nothing but an optional cancel check: make one on the stack
/// per call. Any thread; a work being loaded is seen by nobody else until it is returned, and a
/// save only reads the work.
class ProjectFileManager {
public:
    /// The model version written into every saved file and the newest one that loads.
    static constexpr const char* kModelVersion = "3.0.3";

    /// Asked between the steps of a native load (before and after the file is read, before each
    /// track and each singing pattern, before the migration) and before the other readers start;
    /// when it answers true the load stops there and fails with code 8. Lets a quitting
    /// application leave a long load instead of waiting for it. Called on the loading thread.
    void set_cancel_check(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

    // Loading. Every failure returns null and, when `error` is given, leaves its code there;
    // a successful load leaves code 0. No WorksParseError escapes.
    /// Chooses the reader by the name's suffix (case-sensitive): ".json" and ".txt" score JSON,
    /// ".zrlp" the legacy format, anything else the native format.
    std::shared_ptr<Work> OpenProject(const QString& path, WorksParseError* error);
    std::shared_ptr<Work> LoadProtoProject(const QString& path, WorksParseError* error);
    /// `path` is the file the model came from; audio clips are looked for next to it, and an
    /// empty path skips audio tracks.
    std::shared_ptr<Work> ModelToWork(const proto::AppModel& model, WorksParseError* error, const QString& path);
    std::shared_ptr<Work> LoadScoreJsonFile(const QString& path, WorksParseError* error);
    std::shared_ptr<Work> ImportScoreJson(const QByteArray& content, WorksParseError* error);
    std::shared_ptr<Work> LoadLegacyProjectFile(const QString& path, WorksParseError* error);
    std::shared_ptr<Work> ImportLegacyProject(const QByteArray& content, WorksParseError* error);
    /// Brings a work read from an older file up to the current model, in memory only.
    void HandleVersionDiff(const std::shared_ptr<Work>& work);

    // Saving.
    /// Fills an empty model; `path` (UTF-8) becomes its project_file_path.
    static void WorkToModel(const std::shared_ptr<Work>& work, const std::string& path, proto::AppModel* model);
    /// Writes the work through a temporary file that atomically replaces `path`, so a failed or
    /// interrupted save leaves the previous file as it was. False (and a warning) on any failure.
    /// Does not change the work, not even its project path. Reads the work throughout: call it
    /// where the work is edited, or build the model there and hand it to SaveModel.
    static bool SaveProject(const std::shared_ptr<Work>& work, const QString& path);
    /// The same, telling why a failed save failed (kNone after a success). A write-protected
    /// file is never replaced.
    static bool SaveProject(const std::shared_ptr<Work>& work, const QString& path, SaveFailure* failure);
    /// Writes an already-built model the same way. Touches nothing but the model and the file,
    /// so a pool thread may run it while the work it was built from is edited.
    static bool SaveModel(const proto::AppModel& model, const QString& path);

    // Curves of a singing pattern as sparse lines.
    static void SaveCurves(const std::shared_ptr<SingPattern>& pattern, proto::SingingPattern* message);
    /// Reads one line into curve `curve_id` (0 pitch, 1 energy, 2 volume) of the pattern.
    static void LoadCurve(const google::protobuf::RepeatedPtrField<proto::LineParamNode>& nodes,
                          const std::shared_ptr<SingPattern>& pattern, int curve_id);

    /// The user-facing text of a load error; empty for a code outside 0..8.
    QString GetErrorText(const WorksParseError& error);
    /// What was wrong with the file, for the user ("文件过大", "不是作品文件", ...); empty for no
    /// error and for a load that was given up.
    static QString GetErrorReason(const WorksParseError& error);

private:
    bool Cancelled() const { return cancelled_ && cancelled_(); }
    /// ModelToWork with what the scan of the file's bytes has counted so far.
    std::shared_ptr<Work> ConvertModel(const proto::AppModel& model, const std::vector<TrackEntry>& tracks,
                                       WorksParseError* error, const QString& path, const WireBudget& scanned);

    std::function<bool()> cancelled_;
};

}  // namespace zerlin
