// The editor's model bus as the tests reach it: one definition for every test file that sends or
// watches its signals.
#pragma once

#include "models/model_provider.h"

inline zerlin::ModelProvider* Bus() { return zerlin::ModelProvider::GetInstance(); }
