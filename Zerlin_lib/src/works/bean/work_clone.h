#pragma once
#include <memory>

namespace zerlin {

class AudioPattern;
class AudioTrack;
class Beat;
class Note;
class Pattern;
class SingPattern;
class SingTrack;
class Tempo;
class Tone;
class Track;
class Work;

// Deep copies of the works model, for the clipboard, track copies and backups. Each returns new
// objects that share nothing mutable with the source (curve lists are copy-on-write, so a copy of a
// long pattern costs no per-tick work until one side is edited). A null source gives null. Engine
// ids, selection, check states and the values the rendering side computes start afresh. Read the
// source on the thread that edits it (the GUI thread); the copy may then go to any thread.

std::shared_ptr<Note> CloneNote(const std::shared_ptr<Note>& note);
/// With the singing method id; without playback segments, view range and engine ids.
std::shared_ptr<SingPattern> CloneSingPattern(const std::shared_ptr<SingPattern>& pattern);
std::shared_ptr<AudioPattern> CloneAudioPattern(const std::shared_ptr<AudioPattern>& pattern);
/// By the pattern's type; null for an unknown type.
std::shared_ptr<Pattern> ClonePattern(const std::shared_ptr<Pattern>& pattern);
std::shared_ptr<SingTrack> CloneSingTrack(const std::shared_ptr<SingTrack>& track);
std::shared_ptr<AudioTrack> CloneAudioTrack(const std::shared_ptr<AudioTrack>& track);
/// By the track's type; null for an unknown type.
std::shared_ptr<Track> CloneTrack(const std::shared_ptr<Track>& track);
std::shared_ptr<Tempo> CloneTempo(const std::shared_ptr<Tempo>& tempo);
std::shared_ptr<Beat> CloneBeat(const std::shared_ptr<Beat>& beat);
std::shared_ptr<Tone> CloneTone(const std::shared_ptr<Tone>& tone);
/// Settings, tracks, tempo, signature, key and marker lists; not the rendered stores.
std::shared_ptr<Work> CloneWork(const std::shared_ptr<Work>& work);

}  // namespace zerlin
