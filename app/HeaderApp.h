// The application object: runs the main dialog as the program's only window.
#pragma once

#include "Afx.h"

class CHeaderApp : public CWinApp {
public:
    CHeaderApp();
    ~CHeaderApp() override;
    // Runs the main dialog and returns false, so the program ends with it.
    BOOL InitInstance() override;
};

extern CHeaderApp g_app;
