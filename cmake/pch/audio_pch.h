// The audio engine library's common headers.
#pragma once
#include "juce_pch.h"
#include "std_pch.h"
