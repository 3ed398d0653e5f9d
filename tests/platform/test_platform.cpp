// Facts of the Qt backend alone (accessibility, geometry, Qt's name filters, placement, the URL
// handler, the INI file), checked on a small dialog of this test's own. What every backend must
// hold is in the contract suite, tests/contract.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "Afx.h"
#include "DialogTestSupport.h"
#include "QtBridge.h"

namespace {

constexpr int kEdit = 200;
constexpr int kLimitedEdit = 201;
constexpr int kMulti = 202;
constexpr int kBox = 203;
constexpr int kDefault = 204;
constexpr int kOther = 205;
constexpr int kTestDialog = 7;

constexpr std::uint32_t kC = WS_CHILD | WS_VISIBLE;
const ControlTemplate kControls[] = {
    {"STATIC", -1, "Name:", 4, 4, 40, 8, kC | SS_LEFT, 0, 0},
    {"EDIT", kEdit, "", 4, 14, 60, 12, kC | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0},
    {"EDIT", kLimitedEdit, "", 70, 14, 60, 12, kC | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0},
    {"EDIT", kMulti, "", 4, 30, 120, 30, kC | WS_BORDER | WS_TABSTOP | ES_MULTILINE, 0, 0},
    {"BUTTON", kBox, "&Box", 4, 64, 50, 10, kC | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0},
    {"BUTTON", kDefault, "&Go", 4, 80, 50, 14, kC | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0},
    {"BUTTON", kOther, "&Other", 60, 80, 50, 14, kC | WS_TABSTOP | BS_PUSHBUTTON, 0, 0},
};
const DialogTemplate kDialog = {kTestDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0,
                                140, 100, "Probe", "MS Sans Serif", 8, kControls,
                                sizeof kControls / sizeof kControls[0]};
const DialogTemplate* const kDialogs[] = {&kDialog};
const ResourceTable kResources = {kDialogs, 1, nullptr, 0, nullptr, 0, nullptr, 0};

// Records every notification with what the dialog showed when it arrived.
class CProbeDlg : public CDialog {
public:
    CProbeDlg() : CDialog(kTestDialog) {}

    struct Event {
        int id;
        UINT code;
        std::string text;   // the edit's text, or "1"/"0" for the box's state
    };
    std::vector<Event> events;

    void OnEditChange() { Record(kEdit, EN_CHANGE, GetDlgItemText(kEdit)); }
    void OnLimitedChange() { Record(kLimitedEdit, EN_CHANGE, GetDlgItemText(kLimitedEdit)); }
    void OnMultiChange() { Record(kMulti, EN_CHANGE, GetDlgItemText(kMulti)); }
    void OnBox() { Record(kBox, BN_CLICKED, IsDlgButtonChecked(kBox) ? "1" : "0"); }
    void OnGo() { Record(kDefault, BN_CLICKED, ""); }
    void OnOtherButton() { Record(kOther, BN_CLICKED, ""); }

    int Count(int id, UINT code) const {
        int n = 0;
        for (const Event& e : events) n += (e.id == id && e.code == code);
        return n;
    }

private:
    void Record(int id, UINT code, const std::string& text) {
        events.push_back({id, code, text});
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeDlg, CDialog)
    ON_EN_CHANGE(kEdit, &CProbeDlg::OnEditChange)
    ON_EN_CHANGE(kLimitedEdit, &CProbeDlg::OnLimitedChange)
    ON_EN_CHANGE(kMulti, &CProbeDlg::OnMultiChange)
    ON_BN_CLICKED(kBox, &CProbeDlg::OnBox)
    ON_BN_CLICKED(kDefault, &CProbeDlg::OnGo)
    ON_BN_CLICKED(kOther, &CProbeDlg::OnOtherButton)
    END_MESSAGE_MAP()

    class UrlCatcher : public QObject {
        Q_OBJECT
    public:
        QList<QUrl> urls;
    public slots:
        void open(const QUrl& url) { urls << url; }
};

CWinApp* g_testApp = nullptr;

}  // namespace

class PlatformTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CProbeDlg> m_dlg;
    QWidget* W(int id) { return AfxDlgItemWidget(m_dlg.get(), id); }

private slots:
    void initTestCase() {
        UseOwnProfileFolder();
        AfxSetResources(&kResources);
        static CWinApp app("Probe App");
        g_testApp = &app;
        app.SetNamesFromExecutable(QCoreApplication::applicationFilePath().toStdString());
    }

    void init() {
        m_dlg = std::make_unique<CProbeDlg>();
        QVERIFY(m_dlg->Create());
        QVERIFY(QTest::qWaitForWindowExposed(AfxWidget(m_dlg->m_hWnd)));
        m_dlg->SendDlgItemMessage(kLimitedEdit, EM_LIMITTEXT, 4);
        m_dlg->SendDlgItemMessage(kMulti, EM_LIMITTEXT, 10);
        m_dlg->events.clear();
    }

    void cleanup() {
        m_dlg->DestroyWindow();
        m_dlg.reset();
    }

    // The Qt backend also notifies when the program sets the multi-line edit, once per set
    // (Win32 does not: the dialog relies on neither; gui.contract.qt checks what both share).
    void multiLineSetNotifiesOnce() {
        m_dlg->SetDlgItemText(kMulti, "line");
        m_dlg->SetDlgItemText(kMulti, "line");
        QCOMPARE(m_dlg->Count(kMulti, EN_CHANGE), 2);
    }

    // Replacing a selection of text longer than the limit by as many characters stays within
    // reach (the rest of the limit's rules are in the contract suite).
    void typingOverASelectionOfLongText() {
        auto* edit = static_cast<QLineEdit*>(W(kLimitedEdit));
        m_dlg->SetDlgItemText(kLimitedEdit, "ABCDEFG");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "xy");
        QCOMPARE(edit->text(), QString("xy"));
    }

    // A screen reader's toggle is the user's click.
    void accessibleToggleIsAClick() {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(W(kBox));
        QVERIFY(iface && iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(m_dlg->Count(kBox, BN_CLICKED), 1);
        QCOMPARE(m_dlg->events.back().text, std::string("1"));
        QCOMPARE(iface->text(QAccessible::Name), QString("Box"));
        QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(W(kEdit));
        QCOMPARE(edit->text(QAccessible::Name), QString("Name:"));
    }

    // Timer identifier 0 is refused (the contract suite checks ticking and killing).
    void timerIdZeroIsRefused() {
        QCOMPARE(m_dlg->SetTimer(0, 5), UINT_PTR(0));
        QVERIFY(!m_dlg->KillTimer(0));
    }

    void profileRoundTrip() {
        QFile::remove(QString::fromStdString(g_testApp->m_strProfileName));
        QCOMPARE(g_testApp->GetProfileString("VANTOR", "DEFDIR"), std::string());
        QCOMPARE(g_testApp->GetProfileString("VANTOR", "DEFDIR", "fallback"), std::string("fallback"));
        const std::string dir = "/data/images; more,/";
        QVERIFY(g_testApp->WriteProfileString("VANTOR", "DEFDIR", dir.c_str()));
        QCOMPARE(g_testApp->GetProfileString("VANTOR", "DEFDIR"), dir);
        QCOMPARE(g_testApp->GetProfileString("vantor", "DEFDIR"), std::string());  // case matters
        QFile file(QString::fromStdString(g_testApp->m_strProfileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray ini = file.readAll();
        QVERIFY(ini.contains("[VANTOR]"));
        QVERIFY(ini.contains("DEFDIR="));
        QVERIFY(QFileInfo(file).fileName() == QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".ini");
    }

    void dialogUnits_data() {
        QTest::addColumn<int>("cx");
        QTest::addColumn<int>("cy");
        QTest::addColumn<int>("dluX");
        QTest::addColumn<int>("dluY");
        QTest::addColumn<int>("pxX");
        QTest::addColumn<int>("pxY");
        // Windows' own numbers for its dialog font (6 x 13): 368 x 226 units.
        QTest::newRow("windows font") << 6 << 13 << 368 << 226 << 552 << 367;
        QTest::newRow("half rounds up") << 7 << 14 << 2 << 1 << 4 << 2;
        QTest::newRow("zero") << 7 << 14 << 0 << 0 << 0 << 0;
    }
    void dialogUnits() {
        QFETCH(int, cx);
        QFETCH(int, cy);
        QFETCH(int, dluX);
        QFETCH(int, dluY);
        const DialogBaseUnits u{cx, cy};
        QTEST(u.X(dluX), "pxX");
        QTEST(u.Y(dluY), "pxY");
    }

    // The controls keep the template's proportions in the dialog font's units.
    void controlsFollowTemplate() {
        const DialogBaseUnits u = AfxDialogBaseUnits(AfxWidget(m_dlg->m_hWnd)->font());
        QVERIFY(u.cx > 2 && u.cy > 5);
        for (const ControlTemplate& c : kControls) {
            if (c.id < 0) continue;
            const QRect g = W(c.id)->geometry();
            QCOMPARE(g, QRect(u.X(c.x), u.Y(c.y), u.X(c.cx), u.Y(c.cy)));
        }
        QCOMPARE(AfxWidget(m_dlg->m_hWnd)->size(), QSize(u.X(140), u.Y(100)));
    }

    void nameFilters() {
        const std::vector<std::string> f = AfxQtNameFilters(
            "Image Files (*.cdi;*.nrg;*.iso;*.bin;*.img)|*.cdi;*.nrg;*.iso;*.bin;*.img|All Files (*.*)|*.*||");
        QCOMPARE(f.size(), std::size_t(2));
        QCOMPARE(f[0], std::string("Image Files (*.cdi *.nrg *.iso *.bin *.img)"));
        QCOMPARE(f[1], std::string("All Files (*)"));
    }

    // A message box comes up centred over the main window, wherever that stands. (Qt's own
    // placement guesses a frame of 10 x 40 px where the window system reports none, as on an
    // X display without a window manager: gui.placement.xcb runs this there.)
    void messageBoxCentredOverTheDialog() {
        QWidget* dialog = AfxWidget(m_dlg->m_hWnd);
        dialog->move(150, 120);
        g_testApp->m_pMainWnd = m_dlg.get();
        QPoint offCentre(1000, 1000);
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            offCentre = box->frameGeometry().center() - dialog->frameGeometry().center();
            box->accept();
        });
        poll.start(10);
        AfxMessageBox(
            "A longer text than the shortest box holds, so that the box has a size of its own.");
        poll.stop();
        g_testApp->m_pMainWnd = nullptr;
        QVERIFY2(offCentre.manhattanLength() <= 1,
                 qPrintable(QString("off centre by %1, %2").arg(offCentre.x()).arg(offCentre.y())));
    }

    void openUrlHandsOverTheExactAddress() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        QVERIFY(AfxOpenUrl("http://example.invalid/p?key_id=T-1%20%20"));
        QDesktopServices::unsetUrlHandler("http");
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls[0].toEncoded(), QByteArray("http://example.invalid/p?key_id=T-1%20%20"));
    }
};

QTEST_MAIN(PlatformTest)
#include "test_platform.moc"
