/*
 * Adds key/value texts to mp3, m4a and wav metadata without letting TagLib write to the file
 * itself. WriteAudioTags picks a writer by suffix, and each writer gives EditReplacing a lambda
 * that edits and saves through a PatchedFileStream. The stream records those edits as pieces. Only
 * when the lambda reports success does ReplaceOriginal write the pieces to a temporary file and
 * rename it over the target, so a failure before the rename leaves the target's bytes alone.
 */
#include "interchange/aigc_tag_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>

#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/tiostream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <vector>

namespace zerlin {

namespace {

// TagLib reads a std::string as Latin-1 unless told otherwise, which would garble Chinese text.
TagLib::String Utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

// TagLib edits a file in place: a tag that grows moves everything after it through a buffer of a
// kilobyte or two, which makes tagging a five-minute song cost many times a copy of it. TagLib
// edits this stream instead: reads come from the untouched original, and what TagLib writes is
// kept as a list of pieces (ranges of the original and bytes in memory). The result is then
// written once beside the original, which it replaces only when complete, so a failed write
// leaves the export as it was.
class PatchedFileStream final : public TagLib::IOStream {
public:
    // The name in the file system's encoding makes Chinese folder names work whatever the locale.
    explicit PatchedFileStream(const QString& path) : file_(path), name_(QFile::encodeName(path)) {
        // An empty file gets no piece, which starts the rule that no piece has length 0. A file
        // that does not open is turned away later by EditReplacing through isOpen.
        if (file_.open(QIODevice::ReadOnly) && file_.size() > 0) {
            pieces_.push_back(Piece{0, {}, file_.size()});
            length_ = file_.size();
        }
    }

    TagLib::FileName name() const override { return name_.constData(); }
    // False although the file is opened for reading only: writes go into the pieces, and TagLib
    // refuses to save to a stream that says it is read-only.
    bool readOnly() const override { return false; }
    bool isOpen() const override { return file_.isOpen(); }
    long tell() const override { return static_cast<long>(position_); }
    long length() override { return static_cast<long>(length_); }

    // A position before the start becomes 0, but one past the end is kept, and writeBlock fills
    // the gap. With length 1000, offset -128 from the end gives 872.
    void seek(long offset, Position from) override {
        const qint64 base = from == Beginning ? 0 : from == Current ? position_ : length_;
        position_ = std::max<qint64>(0, base + offset);
    }

    TagLib::ByteVector readBlock(unsigned long length) override {
        TagLib::ByteVector out;
        // Cut to what is left, so a read at or past the end gives an empty block.
        qint64 wanted = std::min<qint64>(static_cast<qint64>(length), std::max<qint64>(0, length_ - position_));
        qint64 piece_start = 0;
        for (const Piece& piece : pieces_) {
            if (wanted <= 0) {
                break;
            }
            const qint64 piece_end = piece_start + piece.length;
            // Pieces that end at or before the position are passed over. With pieces of 10 and 5
            // bytes, position 8 and 4 bytes wanted, the first gives 2 and moves the position to
            // 10, so the second gives 2 from its own start.
            if (position_ < piece_end) {
                const qint64 within = position_ - piece_start;
                const qint64 n = std::min(wanted, piece.length - within);
                if (!AppendPiece(piece, within, n, &out)) {
                    // A returned block cannot carry an error, so the failure is remembered and
                    // ReplaceOriginal refuses the whole edit.
                    failed_ = true;
                    break;
                }
                position_ += n;
                wanted -= n;
            }
            piece_start = piece_end;
        }
        return out;
    }

    void writeBlock(const TagLib::ByteVector& data) override {
        // Zero bytes fill the gap first, as in a real file; Replace needs an offset within the
        // length.
        if (position_ > length_) {
            Replace(length_, 0, TagLib::ByteVector(static_cast<unsigned int>(position_ - length_), '\0'));
        }
        // The part of the data that reaches past the end extends the stream. With length 100 and
        // position 90, writing 30 bytes replaces 10 and makes the length 120.
        const qint64 overwritten = std::min<qint64>(data.size(), length_ - position_);
        Replace(position_, overwritten, data);
        position_ += data.size();
    }

    // Data and replaced range may differ in size: what follows moves only by its place in the
    // piece list, and no bytes are copied. The position ends up just behind the new data.
    void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override {
        const qint64 at = std::min<qint64>(static_cast<qint64>(start), length_);
        Replace(at, std::min<qint64>(static_cast<qint64>(replace), length_ - at), data);
        position_ = at + data.size();
    }

    void removeBlock(unsigned long start, unsigned long length) override {
        // Start and length are cut to the stream: with 100 bytes, removing 50 from offset 90 takes
        // away 10.
        const qint64 at = std::min<qint64>(static_cast<qint64>(start), length_);
        Replace(at, std::min<qint64>(static_cast<qint64>(length), length_ - at), {});
    }

    void truncate(long length) override {
        // Works in both directions: a shorter length drops the tail, a longer one adds zero bytes.
        const qint64 wanted = std::max<long>(0, length);
        if (wanted < length_) {
            Replace(wanted, length_ - wanted, {});
        } else if (wanted > length_) {
            Replace(length_, 0, TagLib::ByteVector(static_cast<unsigned int>(wanted - length_), '\0'));
        }
    }

    /// Writes the edited file beside the original and puts it in the original's place.
    bool ReplaceOriginal() {
        // After a failed read TagLib may have worked from incomplete data, so its edit must not
        // reach the file.
        if (failed_ || !file_.isOpen()) {
            return false;
        }
        // Beside the file a link points at, so the rename stays in one file system and the link stays.
        const QFileInfo original(file_.fileName());
        const QString target = original.canonicalFilePath();
        QTemporaryFile out(QFileInfo(target).absolutePath() + QStringLiteral("/.") + original.fileName() +
                           QStringLiteral(".XXXXXX"));
        // The canonical path is empty when the original no longer exists. A temporary file starts
        // with access for its owner only, and the rename would carry that over to the target, so
        // it takes the original's permissions first.
        if (target.isEmpty() || !out.open() || !out.setPermissions(original.permissions())) {
            return false;
        }
        // Ranges are copied 1 MiB at a time, which bounds the memory used: a range of 2.5 MiB
        // takes reads of 1, 1 and 0.5.
        constexpr qint64 kChunk = qint64{1} << 20;
        QByteArray buffer;
        for (const Piece& piece : pieces_) {
            if (piece.source < 0) {
                if (out.write(piece.bytes.data(), piece.length) != piece.length) {
                    return false;
                }
                continue;
            }
            if (!file_.seek(piece.source)) {
                return false;
            }
            for (qint64 left = piece.length; left > 0;) {
                buffer.resize(static_cast<int>(std::min(left, kChunk)));
                const qint64 n = file_.read(buffer.data(), buffer.size());
                // A read of 0 bytes means the original has become shorter than its pieces say;
                // going on would loop forever.
                if (n <= 0 || out.write(buffer.constData(), n) != n) {
                    return false;
                }
                left -= n;
            }
        }
        // No sync to disk: the export itself was written without one, and it would cost more
        // than the copy. The rename is what keeps a failed write from touching the original.
        if (!out.flush() || out.error() != QFileDevice::NoError) {
            return false;
        }
        out.close();
        // The POSIX rename replaces an existing target in one step, while QFile::rename refuses
        // one that exists.
        if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
            return false;
        }
        // Until here each early return lets the destructor delete the temporary file. After the
        // rename that name is gone and there is nothing to remove.
        out.setAutoRemove(false);
        return true;
    }

private:
    // A range of the original file (`source` >= 0) or bytes TagLib wrote (`source` < 0).
    struct Piece {
        // For a range of the original, `bytes` stays empty; for bytes in memory, `length` equals
        // their count.
        qint64 source = -1;
        TagLib::ByteVector bytes;
        qint64 length = 0;
    };

    bool AppendPiece(const Piece& piece, qint64 within, qint64 n, TagLib::ByteVector* out) {
        if (piece.source < 0) {
            out->append(piece.bytes.mid(static_cast<unsigned int>(within), static_cast<unsigned int>(n)));
            return true;
        }
        if (!file_.seek(piece.source + within)) {
            return false;
        }
        const unsigned int old_size = out->size();
        out->resize(old_size + static_cast<unsigned int>(n));
        const qint64 got = file_.read(out->data() + old_size, n);
        // A short read keeps just the bytes that arrived, and the comparison below reports it as a
        // failure.
        out->resize(old_size + static_cast<unsigned int>(std::max<qint64>(0, got)));
        return got == n;
    }

    // Makes a piece boundary at `offset` and gives the index of the piece that starts there.
    std::size_t SplitAt(qint64 offset) {
        // Splitting at 40 a piece that covers original bytes 0 to 99 leaves 40 bytes from 0 and 60
        // bytes from 40, and gives index 1. An offset already on a boundary splits nothing, so no
        // empty piece arises, and the end of the stream gives the piece count.
        qint64 piece_start = 0;
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            Piece& piece = pieces_[i];
            if (offset == piece_start) {
                return i;
            }
            if (offset < piece_start + piece.length) {
                const qint64 within = offset - piece_start;
                Piece tail;
                tail.length = piece.length - within;
                if (piece.source >= 0) {
                    tail.source = piece.source + within;
                } else {
                    tail.bytes = piece.bytes.mid(static_cast<unsigned int>(within));
                    piece.bytes = piece.bytes.mid(0, static_cast<unsigned int>(within));
                }
                // Must come before the insert, which can move the vector's storage and leave
                // `piece` dangling.
                piece.length = within;
                pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
                return i + 1;
            }
            piece_start += piece.length;
        }
        return pieces_.size();
    }

    // Puts `data` in place of `removed` bytes at `at` (at <= length).
    void Replace(qint64 at, qint64 removed, const TagLib::ByteVector& data) {
        // The order matters: the second split is at or behind the first, so it cannot shift
        // `first`. When `removed` is 0 both indexes are equal, nothing is erased and the data is
        // simply inserted.
        const std::size_t first = SplitAt(at);
        const std::size_t last = SplitAt(at + removed);
        pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(first),
                      pieces_.begin() + static_cast<std::ptrdiff_t>(last));
        if (!data.isEmpty()) {
            pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(first), Piece{-1, data, data.size()});
        }
        length_ += data.size() - removed;
    }

    // Stays open for the life of the stream, since pieces refer to it by offset and are read on
    // demand.
    QFile file_;
    QByteArray name_;
    std::vector<Piece> pieces_;
    qint64 length_ = 0;
    qint64 position_ = 0;
    bool failed_ = false;
};

// `edit` must save through the stream and return whether that worked. The TagLib file object lives
// inside it, so it is gone before the pieces are written out.
template <typename Edit>
bool EditReplacing(const std::string& path, Edit edit) {
    PatchedFileStream stream(QString::fromStdString(path));
    if (!stream.isOpen() || !edit(&stream)) {
        return false;
    }
    return stream.ReplaceOriginal();
}

}  // namespace

std::string FileSuffixLower(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string suffix = path.substr(dot + 1);
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which UTF-8 bytes give where char is signed.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return suffix;
}

std::map<std::string, bool> WriteAudioTags(const std::vector<std::string>& paths, const AudioTagMap& tags) {
    std::map<std::string, bool> results;
    // A file that fails does not stop the ones after it. A path listed twice is tagged twice and
    // keeps the later result.
    for (const std::string& path : paths) {
        const std::string suffix = FileSuffixLower(path);
        bool written = false;
        if (suffix == "mp3") {
            written = WriteMp3Tags(path, tags);
        } else if (suffix == "m4a") {
            written = WriteM4aTags(path, tags);
        } else if (suffix == "wav") {
            written = WriteWavTags(path, tags);
        } else {
            std::cerr << "Unsupported file type: " << suffix << std::endl;
        }
        results[path] = written;
    }
    return results;
}

bool WriteMp3Tags(const std::string& path, const AudioTagMap& tags) {
    return EditReplacing(path, [&tags](TagLib::IOStream* stream) {
        TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), true, TagLib::AudioProperties::Average);
        if (!file.isValid()) {
            return false;
        }
        // True makes TagLib create the ID3v2 tag when the file has none.
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        if (tag == nullptr) {
            return false;
        }
        for (const auto& [key, value] : tags) {
            TagLib::ID3v2::Frame* frame =
                TagLib::ID3v2::Frame::createTextualFrame(Utf8(key), TagLib::StringList(Utf8(value)));
            // A key that gives no frame is skipped, and the remaining keys are still written.
            if (frame == nullptr) {
                continue;
            }
            // Keeps the label readable whatever characters it holds.
            if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
                text->setTextEncoding(TagLib::String::UTF8);
            }
            // The tag takes ownership of the frame, so it is not deleted here.
            tag->addFrame(frame);
        }
        return file.save();
    });
}

bool WriteM4aTags(const std::string& path, const AudioTagMap& tags) {
    return EditReplacing(path, [&tags](TagLib::IOStream* stream) {
        TagLib::MP4::File file(stream);
        if (!file.isValid() || file.tag() == nullptr) {
            return false;
        }
        for (const auto& [key, value] : tags) {
            const TagLib::String name =
                TagLib::String("----:com.apple.iTunes:") + TagLib::String(key, TagLib::String::Latin1);
            // setItem overwrites, so tagging the same file again leaves one item per key.
            file.tag()->setItem(name, TagLib::MP4::Item(TagLib::StringList(Utf8(value))));
        }
        return file.save();
    });
}

bool WriteWavTags(const std::string& path, const AudioTagMap& tags) {
    return EditReplacing(path, [&tags](TagLib::IOStream* stream) {
        TagLib::RIFF::WAV::File file(stream);
        if (!file.isValid()) {
            return false;
        }
        // Starts from the properties the file already has, because setProperties takes the map as
        // the complete set and would drop those left out.
        TagLib::PropertyMap properties = file.properties();
        for (const auto& [key, value] : tags) {
            // A key that already holds one value ends up with two; a new key starts as an empty
            // list.
            properties[TagLib::String(key, TagLib::String::Latin1)].append(Utf8(value));
        }
        file.setProperties(properties);
        return file.save();
    });
}

}  // namespace zerlin
