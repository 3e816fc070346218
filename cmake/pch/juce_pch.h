// The audio engine's JUCE modules; JUCE comes before Qt wherever both are parsed, since Qt's
// signals/slots/emit macros would rewrite JUCE's identifiers.
#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
