// The desktop program as the dialog tests start it, and the main dialog opened and closed around
// each case. Needs Qt and ui/.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>

#include "Afx.h"
#include "DialogTestSupport.h"
#include "HeaderDlg.h"
#include "VantorResources.h"

// Once per test program: a profile of its own, the program's resources, an application named
// after the test executable, and, as the application wires it, the store's reports as message
// boxes.
inline CWinApp& StartDialogTestApp() {
    UseOwnProfileFolder();
    AfxSetResources(&VantorResources());
    static CWinApp app;
    app.SetNamesFromExecutable(QCoreApplication::applicationFilePath().toStdString());
    g_header.SetReporter([](const std::string& m) { AfxMessageBox(m); });
    return app;
}

// The file dialog chooses answer, or is cancelled while answer is empty.
inline void AnswerFileDialogWith(const QString& answer) {
    CFileDialog::SetResponder([&answer](CFileDialog& d) -> std::intptr_t {
        if (answer.isEmpty()) return IDCANCEL;
        d.m_strPathName = answer.toStdString();
        return IDOK;
    });
}

// Before each case: no profile, no image in the store (what closing it reported is dropped from
// messages), and a new main dialog. False when the dialog cannot be created.
inline bool OpenMainDialog(CWinApp& app, std::unique_ptr<CHeaderDlg>& dlg, QStringList& messages) {
    QFile::remove(QString::fromStdString(app.m_strProfileName));
    g_header.OpenAndLocate("");
    messages.clear();
    dlg = std::make_unique<CHeaderDlg>();
    app.m_pMainWnd = dlg.get();
    return dlg->Create();
}

inline void CloseMainDialog(CWinApp& app, std::unique_ptr<CHeaderDlg>& dlg) {
    if (dlg) dlg->DestroyWindow();
    dlg.reset();
    app.m_pMainWnd = nullptr;
}
