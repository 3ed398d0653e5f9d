// The application: start-up, profile, message boxes and the browser.
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include "Internal.h"
#include "Marshal.h"
#include "ProfileFile.h"
#include "Widgets.h"

HICON CWinApp::LoadIcon(UINT id) const {
    return LoadIconResource(id);
}

void CWinApp::SetNamesFromExecutable(const std::string& exePath) {
    const QFileInfo info(QString::fromLocal8Bit(exePath.c_str()));
    // Only the last suffix is dropped: "tool.v2.exe" gives "tool.v2".
    const QString base = info.completeBaseName();
    // A name that the program has already set is kept, whereas the profile path below is replaced
    // on each call.
    if (m_strAppName.empty()) m_strAppName = base.toStdString();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Stored in the local 8-bit encoding because the profile functions decode it with
    // fromLocal8Bit; the two must change together.
    m_strProfileName =
        (folder + QLatin1Char('/') + base + QStringLiteral(".ini")).toLocal8Bit().toStdString();
}

std::string CWinApp::GetProfileString(const char* section, const char* entry,
                                      const char* defaultValue) {
    return AfxOnGui([&]() -> std::string {
        // A null default becomes an empty string, since a std::string must not be built from a
        // null pointer.
        const std::string fallback = defaultValue ? defaultValue : "";
        if (m_strProfileName.empty() || !section || !entry) return fallback;
        if (!ProfileReadable(m_strProfileName)) return fallback;
        QSettings settings(QString::fromLocal8Bit(m_strProfileName.c_str()), QSettings::IniFormat);
        const QString key =
            QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(entry);
        // Tells a missing entry from one stored empty: the first gives the fallback, the second an
        // empty string.
        if (!settings.contains(key)) return fallback;
        return settings.value(key).toString().toLocal8Bit().toStdString();
    });
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    return AfxOnGui([&]() -> BOOL {
        if (m_strProfileName.empty() || !section || !entry) return FALSE;
        if (!ProfileWritable(m_strProfileName)) return FALSE;
        QSettings settings(QString::fromLocal8Bit(m_strProfileName.c_str()), QSettings::IniFormat);
        // Must be built exactly as in GetProfileString, or written entries are not found again.
        const QString key =
            QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(entry);
        // A null value deletes the entry; an empty string stores it empty.
        if (value)
            settings.setValue(key, QString::fromLocal8Bit(value));
        else
            settings.remove(key);
        // setValue and remove only change the settings in memory. Without this sync, status could
        // not yet report a failed write to the file.
        settings.sync();
        return settings.status() == QSettings::NoError;
    });
}

int AfxWinMain(int argc, char** argv) {
    // Qt sees only the program's name, so that none of its own options ("-platform nosuch",
    // "-style", "-reverse", ...) can change or stop the program; QT_QPA_PLATFORM and the other
    // environment variables still work. The program reads its arguments itself.
    static char fallbackName[] = "vantor";
    char* qtArgv[] = {argc > 0 && argv && argv[0] ? argv[0] : fallbackName, nullptr};
    // QApplication keeps references to the count and the array, so both are declared before app
    // and outlive it.
    int qtArgc = 1;
    QApplication app(qtArgc, qtArgv);
    QGuiApplication::setDesktopFileName(QStringLiteral("vantor"));
    CWinApp* pApp = AfxGetApp();
    if (!pApp) return 1;
    // Holds the arguments without the program's name; null entries are skipped.
    pApp->m_arguments.clear();
    for (int i = 1; i < argc && argv; ++i)
        if (argv[i]) pApp->m_arguments.emplace_back(argv[i]);
    // applicationFilePath needs the QApplication to exist, and InitInstance may already want the
    // application name or the profile, so this belongs between the two.
    pApp->SetNamesFromExecutable(
        QCoreApplication::applicationFilePath().toLocal8Bit().toStdString());
    // When InitInstance returns false the event loop never runs and ExitInstance supplies the exit
    // code. After a normal run its result is ignored and the loop's code is returned.
    if (!pApp->InitInstance()) return pApp->ExitInstance();
    const int code = QApplication::exec();
    pApp->ExitInstance();
    return code;
}

int AfxMessageBox(const std::string& text, UINT type) {
    // While the program ends, nobody is left to answer a box.
    if (AfxIsEnding()) return IDOK;
    return AfxOnGui([&]() -> int {
        CWnd* main = AfxGetMainWnd();
        // An open modal dialog comes before the main window as owner, so that the box appears
        // above the dialog the user is working in. A main window that has not been created leaves
        // owner null.
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner && main && main->m_hWnd) owner = AfxWidget(main->m_hWnd);
        const QString caption =
            QString::fromLatin1(AfxGetApp() ? AfxGetApp()->m_strAppName.c_str() : "");
        VMessageBox box(owner);
        box.setWindowTitle(caption);
        box.setText(Latin1(text));
        // No icon bits and MB_ICONEXCLAMATION both show a warning; MB_ICONQUESTION and
        // MB_ICONINFORMATION show information. The button bits of type are not read: the box has
        // just OK.
        box.setIcon((type & 0xF0) == 0 || (type & 0xF0) == MB_ICONEXCLAMATION
                        ? QMessageBox::Warning
                        : QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        // Window modality blocks the owner's windows and so needs an owner; without one the whole
        // application is blocked.
        box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        box.exec();
        return IDOK;
    });
}

int AfxQuestionBox(const std::string& text, const std::string& yesLabel,
                   const std::string& noLabel) {
    // Cancel is the answer that picks neither choice, so nothing is taken as agreed while the
    // program ends.
    if (AfxIsEnding()) return IDCANCEL;
    return AfxOnGui([&]() -> int {
        CWnd* main = AfxGetMainWnd();
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner && main && main->m_hWnd) owner = AfxWidget(main->m_hWnd);
        VMessageBox box(owner);
        box.setWindowTitle(
            QString::fromLatin1(AfxGetApp() ? AfxGetApp()->m_strAppName.c_str() : ""));
        box.setText(Latin1(text));
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // The labels change only the text. The buttons keep their standard roles, so the
        // comparisons below work in any language.
        box.button(QMessageBox::Yes)->setText(Latin1(yesLabel));
        box.button(QMessageBox::No)->setText(Latin1(noLabel));
        // Enter takes the first answer; Escape and the close box are Cancel.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        box.exec();
        const QAbstractButton* clicked = box.clickedButton();
        // Compares button objects, not labels. Escape, the close box or no clicked button at all
        // ends in IDCANCEL.
        if (clicked == box.button(QMessageBox::Yes)) return IDYES;
        if (clicked == box.button(QMessageBox::No)) return IDNO;
        return IDCANCEL;
    });
}

BOOL AfxOpenUrl(const std::string& url) {
    return AfxOnGui([&]() -> BOOL {
        // The text must already be percent-encoded: strict mode refuses a raw space, for instance,
        // instead of repairing it.
        const QUrl address =
            QUrl::fromEncoded(QByteArray(url.data(), qsizetype(url.size())), QUrl::StrictMode);
        // An invalid address never reaches the desktop. TRUE means that the desktop accepted the
        // request, not that a page has loaded.
        return address.isValid() && QDesktopServices::openUrl(address);
    });
}
