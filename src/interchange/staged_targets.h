#pragma once
#include <QString>

#include <string>
#include <vector>

namespace zerlin {

/// The files of one export, written under new names beside their targets ("tmp_XXXXXX_" and the
/// target's name, so the extension stays) and moved over the targets only once every step that
/// writes them has succeeded. The move is all or none: each target there is also kept under such
/// a name until every file is in place, and put back when one cannot be moved. A failed or
/// cancelled export leaves the targets as they were and no file of its own; the staged files are
/// removed unless committed, at the latest when the object goes (a job that writes them holds the
/// object alive). What an export killed midway leaves is swept by the next export into that
/// folder. One thread at a time.
class StagedTargets {
public:
    /// Chooses the names; nothing is created here. The first export into a folder in this process
    /// sweeps it (SweepStaleExportFiles).
    explicit StagedTargets(const std::vector<QString>& targets);
    ~StagedTargets() { Discard(); }
    StagedTargets(const StagedTargets&) = delete;
    StagedTargets& operator=(const StagedTargets&) = delete;

    /// What the writers write, in the order of the targets (UTF-8).
    const std::vector<std::string>& staged() const { return staged_; }
    const std::vector<QString>& targets() const { return targets_; }

    /// The first target that is there and write-protected: an export never replaces it, as a
    /// save does not. Empty when there is none.
    QString ProtectedTarget() const;
    /// Moves every staged file over its target (which keeps its permissions), all or none. False
    /// when a target is write-protected or a file cannot be moved: every target replaced so far is
    /// then put back, and every staged file removed.
    bool Commit();
    /// After a failed Commit, the targets that hold the new file because the old one could not be
    /// put back (only when the disk fails while it is being put back); empty otherwise.
    const std::vector<QString>& left_replaced() const { return left_replaced_; }
    /// Removes every staged file there is.
    void Discard();

private:
    std::vector<QString> targets_;
    std::vector<std::string> staged_;
    std::vector<QString> left_replaced_;
    bool committed_ = false;
};

/// Removes from `folder` what exports killed midway left there: regular files named
/// "tmp_XXXXXX_" and an exported file's name (".wav", ".mp3" or ".m4a"), last written before this
/// process started (a younger one may belong to an export under way). Returns how many went.
int SweepStaleExportFiles(const QString& folder);

}  // namespace zerlin
