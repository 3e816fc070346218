#include "media/codec/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

namespace media {
namespace {

constexpr int kAttempts = 64;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string RandomPart() {
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    std::string part(6, 'X');
    for (char& c : part) {
        c = kLetters[pick(generator)];
    }
    return part;
}

}  // namespace

bool isWriteProtected(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    return (status.st_mode & S_IWUSR) == 0 || (::access(path.c_str(), W_OK) != 0 && errno == EACCES);
}

StagedFile::StagedFile(const std::string& target) : target_(target) {
    const std::filesystem::path where(target);
    const std::string name = where.filename().string();
    for (int attempt = 0; attempt < kAttempts && !name.empty(); ++attempt) {
        const std::string candidate = (where.parent_path() / ("tmp_" + RandomPart() + "_" + name)).string();
        // Made with the usual mode, so the user's umask decides what a new target gets.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            path_ = candidate;
            return;
        }
        if (errno != EEXIST) {
            return;
        }
    }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::exchange(other.path_, {})) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

bool StagedFile::commit() {
    if (path_.empty()) {
        return false;
    }
    // The rename would replace it all the same; a user who protected a file meant to keep it.
    if (isWriteProtected(target_)) {
        discard();
        return false;
    }
    std::error_code error;
    const auto existing = std::filesystem::status(target_, error);
    if (!error && std::filesystem::exists(existing)) {
        std::filesystem::permissions(path_, existing.permissions(), error);
    }
    // On disk before the rename: a crash after it must not leave an empty file in the target's place.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!synced || std::rename(path_.c_str(), target_.c_str()) != 0) {
        discard();
        return false;
    }
    path_.clear();
    return true;
}

void StagedFile::discard() {
    if (!path_.empty()) {
        std::remove(path_.c_str());
        path_.clear();
    }
}

}  // namespace media
