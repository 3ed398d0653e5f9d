// What each backend supplies to the code both share. Internal to the platform.
#pragma once

#include "Afx.h"

// The system menu follows the shared bookkeeping where the backend has a real one.
void AfxMenuAppended(CMenu& menu, const CMenu::Item& item);
void AfxMenuItemEnabled(CMenu& menu, UINT id, UINT flags);
