// Every test program's common headers, compiled once and reused by all of them.
#pragma once
#include "juce_pch.h"
#include "qt_widgets_pch.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
