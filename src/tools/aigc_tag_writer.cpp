/*
 * Writes key/value text tags into mp3, m4a and wav files through TagLib. WriteAudioTags picks a
 * writer by the lower-cased suffix alone; that writer opens the file, checks that it is valid,
 * changes the tags in memory and saves. Nothing reaches the disk before save(), whose result
 * becomes the entry for that path.
 */
#include "tools/aigc_tag_writer.h"

#include <QFile>
#include <QString>

#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <cctype>
#include <iostream>

namespace zerlin {

namespace {

// TagLib takes the path as bytes; the file system's encoding makes Chinese folder names work
// whatever the locale says.
QByteArray NativePath(const std::string& path) { return QFile::encodeName(QString::fromStdString(path)); }

// Without the encoding argument TagLib would read the bytes as Latin-1 and garble anything outside
// ASCII.
TagLib::String Utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

}  // namespace

// The last dot counts, so "take.2.MP3" gives "mp3"; a path without a dot gives an empty suffix,
// which WriteAudioTags reports as unsupported.
std::string FileSuffixLower(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string suffix = path.substr(dot + 1);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return suffix;
}

// A file that fails does not stop the rest; a path listed twice is written twice and keeps the
// later result.
std::map<std::string, bool> WriteAudioTags(const std::vector<std::string>& paths, const AudioTagMap& tags) {
    std::map<std::string, bool> results;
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
    const QByteArray native = NativePath(path);
    TagLib::MPEG::File file(native.constData(), true, TagLib::AudioProperties::Average);
    if (!file.isValid()) {
        return false;
    }
    // True creates an ID3v2 tag when the file has none.
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    if (tag == nullptr) {
        return false;
    }
    for (const auto& [key, value] : tags) {
        TagLib::ID3v2::Frame* frame = TagLib::ID3v2::Frame::createTextualFrame(Utf8(key), TagLib::StringList(Utf8(value)));
        if (frame == nullptr) {
            continue;
        }
        // Keeps the label readable whatever characters it holds.
        if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
            text->setTextEncoding(TagLib::String::UTF8);
        }
        // The tag takes ownership of the frame, so it must not be deleted here.
        tag->addFrame(frame);
    }
    return file.save();
}

bool WriteM4aTags(const std::string& path, const AudioTagMap& tags) {
    const QByteArray native = NativePath(path);
    TagLib::MP4::File file(native.constData());
    if (!file.isValid() || file.tag() == nullptr) {
        return false;
    }
    for (const auto& [key, value] : tags) {
        // Four dashes mark a freeform item, which can hold a key that has no MP4 atom of its own;
        // setItem replaces an item of the same name.
        const TagLib::String name = TagLib::String("----:com.apple.iTunes:") + TagLib::String(key, TagLib::String::Latin1);
        file.tag()->setItem(name, TagLib::MP4::Item(TagLib::StringList(Utf8(value))));
    }
    return file.save();
}

bool WriteWavTags(const std::string& path, const AudioTagMap& tags) {
    const QByteArray native = NativePath(path);
    TagLib::RIFF::WAV::File file(native.constData());
    if (!file.isValid()) {
        return false;
    }
    // Starts from the stored properties because setProperties drops those missing from its map;
    // append puts the value after any already under the key.
    TagLib::PropertyMap properties = file.properties();
    for (const auto& [key, value] : tags) {
        properties[TagLib::String(key, TagLib::String::Latin1)].append(Utf8(value));
    }
    file.setProperties(properties);
    return file.save();
}

}  // namespace zerlin
