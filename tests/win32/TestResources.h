// The program's own pictures in a resource table of the tests, plus a damaged one.
#pragma once

#include "Resources.h"

// Identifiers as the program uses them.
constexpr int kIconId = 128;
constexpr int kToolBarId = 139;
constexpr int kAboutBitmapId = 144;
// The toolbar's text with its last row missing.
constexpr int kBrokenImageId = 900;

// Installs the table (idempotent).
void UseTestResources();
