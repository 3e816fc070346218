// What most test programs parse before their own code: the test frameworks, Qt's widgets and the
// audio engine's JUCE headers (the engine's node headers bring them in). Built once and shared by
// every test program (see ZerlinTesting.cmake).
#pragma once
#include "std_pch.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QtTest/QtTest>
#include <QtWidgets/QtWidgets>
#include <google/protobuf/message.h>
#include <juce_audio_processors/juce_audio_processors.h>
