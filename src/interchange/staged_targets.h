#pragma once
#include <QString>

#include <string>
#include <vector>

namespace zerlin {

/// The files of one export, written under new names beside their targets ("tmp_XXXXXX_" and the
/// target's name, so the extension stays) and moved over the targets only once every step that
/// writes them has succeeded: a failed or cancelled export leaves the targets as they were and
/// no file of its own. The staged files are removed unless committed, at the latest when the
/// object goes; a job that writes them holds the object alive. One thread at a time.
class StagedTargets {
public:
    /// Chooses the names; nothing is created here.
    explicit StagedTargets(const std::vector<QString>& targets);
    ~StagedTargets() { Discard(); }
    StagedTargets(const StagedTargets&) = delete;
    StagedTargets& operator=(const StagedTargets&) = delete;

    /// What the writers write, in the order of the targets (UTF-8).
    const std::vector<std::string>& staged() const { return staged_; }
    const std::vector<QString>& targets() const { return targets_; }

    /// Renames each staged file over its target (which keeps its permissions); false at the
    /// first one that cannot be moved, and every staged file left is removed.
    bool Commit();
    /// Removes every staged file there is.
    void Discard();

private:
    std::vector<QString> targets_;
    std::vector<std::string> staged_;
    bool committed_ = false;
};

}  // namespace zerlin
