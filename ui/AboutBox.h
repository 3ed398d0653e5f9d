// The About box (template 100).
#pragma once

#include "Afx.h"

// Shown modally from the window menu; adds no data or message handlers.
class CAboutBox : public CDialog {
public:
    CAboutBox();
    ~CAboutBox() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()
};
