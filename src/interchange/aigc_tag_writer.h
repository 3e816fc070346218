#pragma once
#include <map>
#include <string>
#include <vector>

namespace zerlin {

/// Writes the AI-content label (and any other key/value pairs) into the metadata of exported audio
/// files. Paths and texts are UTF-8. GUI thread, after the engine has finished with the files.
using AudioTagMap = std::map<std::string, std::string>;

/// The text after the last "." of the path, lower-cased; empty when the path holds no ".".
std::string FileSuffixLower(const std::string& path);

/// Each path by its suffix (mp3, m4a, wav); any other suffix is reported on standard error and
/// gives false. The result tells, per path, whether its tags were saved.
std::map<std::string, bool> WriteAudioTags(const std::vector<std::string>& paths, const AudioTagMap& tags);

/// One ID3v2 user text frame per key; frames written earlier stay.
bool WriteMp3Tags(const std::string& path, const AudioTagMap& tags);
/// One free-form item "----:com.apple.iTunes:" + key per key, replacing an item of that name.
bool WriteM4aTags(const std::string& path, const AudioTagMap& tags);
/// Each value appended to the file's property of that key.
bool WriteWavTags(const std::string& path, const AudioTagMap& tags);

}  // namespace zerlin
