#pragma once
// A file written beside its target and moved over it only once it is complete: a write that
// fails or is cancelled leaves the target as it was, and no half-written file behind.
#include <string>

namespace media {

/// A new, empty, uniquely named file beside the target ("tmp_XXXXXX_" and the target's name, so
/// the extension stays), removed again unless committed. One thread at a time.
class StagedFile {
public:
    StagedFile() = default;
    /// Creates the file; path() is empty when it could not be made.
    explicit StagedFile(const std::string& target);
    ~StagedFile() { discard(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;

    const std::string& path() const { return path_; }
    const std::string& target() const { return target_; }

    /// Gives the file the target's permissions when the target exists (a new file keeps the
    /// user's default ones) and renames it over the target in one step. False when there is no
    /// file, the target is write-protected (as a save refuses it) or the rename fails; the file is
    /// then removed and the target left as it was.
    bool commit();
    /// Removes the file, if any.
    void discard();

private:
    std::string target_;
    std::string path_;
};

/// Whether `path` names an existing file its owner took write permission from (or that this
/// process may not write): an export must not replace it, as a save does not.
bool isWriteProtected(const std::string& path);

}  // namespace media
