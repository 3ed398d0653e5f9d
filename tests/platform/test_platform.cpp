// The platform facts the dialogs rely on, checked on a small dialog of this test's own.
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
#include <atomic>
#include <thread>

#include "Afx.h"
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
        bool onGuiThread;
    };
    std::vector<Event> events;
    std::function<void()> onEditChange;

    void OnEditChange() { Record(kEdit, EN_CHANGE, GetDlgItemText(kEdit)); if (onEditChange) onEditChange(); }
    void OnLimitedChange() { Record(kLimitedEdit, EN_CHANGE, GetDlgItemText(kLimitedEdit)); }
    void OnMultiChange() { Record(kMulti, EN_CHANGE, GetDlgItemText(kMulti)); }
    void OnBox() { Record(kBox, BN_CLICKED, IsDlgButtonChecked(kBox) ? "1" : "0"); }
    void OnGo() { Record(kDefault, BN_CLICKED, ""); }
    void OnOtherButton() { Record(kOther, BN_CLICKED, ""); }
    void OnTimer(UINT_PTR id) {
        ticks.push_back({int(id), QThread::currentThread() == qApp->thread()});
    }
    struct Tick {
        int id;
        bool onGuiThread;
    };
    std::vector<Tick> ticks;

    int Count(int id, UINT code) const {
        int n = 0;
        for (const Event& e : events) n += (e.id == id && e.code == code);
        return n;
    }

private:
    void Record(int id, UINT code, const std::string& text) {
        events.push_back({id, code, text, QThread::currentThread() == qApp->thread()});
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
    ON_WM_TIMER()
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
        QStandardPaths::setTestModeEnabled(true);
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

    // Setting an edit's text raises its change notification before the call returns, every
    // time, also when the text does not change.
    void setTextNotifiesAtOnce_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("different texts") << "abc" << "xyz";
        QTest::newRow("same text twice") << "abc" << "abc";
        QTest::newRow("empty to empty") << "" << "";
    }
    void setTextNotifiesAtOnce() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        m_dlg->SetDlgItemText(kEdit, first.toStdString());
        QCOMPARE(m_dlg->Count(kEdit, EN_CHANGE), 1);
        QCOMPARE(QString::fromStdString(m_dlg->events.back().text), first);
        m_dlg->SetDlgItemText(kEdit, second.toStdString());
        QCOMPARE(m_dlg->Count(kEdit, EN_CHANGE), 2);
        QCOMPARE(QString::fromStdString(m_dlg->events.back().text), second);
        // Also through the multi-line edit.
        m_dlg->SetDlgItemText(kMulti, "line");
        m_dlg->SetDlgItemText(kMulti, "line");
        QCOMPARE(m_dlg->Count(kMulti, EN_CHANGE), 2);
    }

    void typingNotifiesEachChange() {
        QWidget* edit = W(kEdit);
        edit->setFocus();
        QTest::keyClicks(edit, "ab");
        QCOMPARE(m_dlg->Count(kEdit, EN_CHANGE), 2);
        QCOMPARE(m_dlg->events.back().text, std::string("ab"));
    }

    // The limit binds typing only: text set by the program is kept whole, and can still be
    // shortened by the user.
    void lengthLimitBindsTypingOnly() {
        auto* edit = static_cast<QLineEdit*>(W(kLimitedEdit));
        edit->setFocus();
        QTest::keyClicks(edit, "123456");
        QCOMPARE(edit->text(), QString("1234"));
        m_dlg->SetDlgItemText(kLimitedEdit, "ABCDEFG");
        QCOMPARE(m_dlg->GetDlgItemText(kLimitedEdit), std::string("ABCDEFG"));
        edit->end(false);
        QTest::keyClicks(edit, "H");
        QCOMPARE(edit->text(), QString("ABCDEFG"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString("ABCDEF"));
        // Replacing a selection by as many characters stays within reach.
        edit->selectAll();
        QTest::keyClicks(edit, "xy");
        QCOMPARE(edit->text(), QString("xy"));
    }

    void multiLineLimitAndEnter() {
        auto* edit = static_cast<QPlainTextEdit*>(W(kMulti));
        edit->setFocus();
        QTest::keyClicks(edit, "0123456789ABC");
        QCOMPARE(edit->toPlainText(), QString("0123456789"));
        m_dlg->SetDlgItemText(kMulti, std::string(20, 'x'));
        QCOMPARE(m_dlg->GetDlgItemText(kMulti).size(), std::size_t(20));
        // Enter is the dialog's default button, not a new line.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(m_dlg->Count(kDefault, BN_CLICKED), 1);
        QCOMPARE(edit->toPlainText(), QString(20, 'x'));
    }

    void enterInSingleLineEditPressesDefault() {
        W(kEdit)->setFocus();
        QTest::keyClick(W(kEdit), Qt::Key_Return);
        QCOMPARE(m_dlg->Count(kDefault, BN_CLICKED), 1);
        QCOMPARE(m_dlg->Count(kOther, BN_CLICKED), 0);
    }

    // Setting a check state raises no click; a click toggles before its notification.
    void checkBoxFacts() {
        m_dlg->CheckDlgButton(kBox, BST_CHECKED);
        QCOMPARE(m_dlg->IsDlgButtonChecked(kBox), BST_CHECKED);
        m_dlg->CheckDlgButton(kBox, BST_UNCHECKED);
        QCOMPARE(m_dlg->Count(kBox, BN_CLICKED), 0);

        auto* box = static_cast<QCheckBox*>(W(kBox));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QCOMPARE(m_dlg->Count(kBox, BN_CLICKED), 1);
        QCOMPARE(m_dlg->events.back().text, std::string("1"));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(m_dlg->Count(kBox, BN_CLICKED), 2);
        QCOMPARE(m_dlg->events.back().text, std::string("0"));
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

    // A worker's control calls run on the dialog's thread, and the change notification they
    // raise has run before the call returns to the worker.
    void workerCallsRunOnDialogThread() {
        std::atomic<int> seenBeforeReturn{-1};
        std::atomic<bool> done{false};
        auto* dlg = m_dlg.get();
        std::thread worker([&] {
            dlg->SetDlgItemText(kEdit, "from worker");
            seenBeforeReturn = dlg->Count(kEdit, EN_CHANGE);
            dlg->GetDlgItem(kOther)->EnableWindow(FALSE);
            done = true;
        });
        QTRY_VERIFY(done.load());
        worker.join();
        QCOMPARE(seenBeforeReturn.load(), 1);
        QVERIFY(m_dlg->events.back().onGuiThread);
        QVERIFY(!W(kOther)->isEnabled());
    }

    // A timer set from a worker ticks on the dialog's thread until the worker kills it; after
    // KillTimer has returned no tick of it comes.
    void timerFromWorker() {
        auto* dlg = m_dlg.get();
        std::atomic<UINT_PTR> set{0};
        std::atomic<bool> started{false};
        std::thread starter([&] {
            set = dlg->SetTimer(7, 5);
            started = true;
        });
        QTRY_VERIFY(started.load());  // the call is served here, on the dialog's thread
        starter.join();
        QCOMPARE(set.load(), UINT_PTR(7));
        QTRY_VERIFY(m_dlg->ticks.size() >= 3);
        std::atomic<BOOL> killed{FALSE};
        std::atomic<bool> done{false};
        std::thread killer([&] {
            killed = dlg->KillTimer(7);
            done = true;
        });
        QTRY_VERIFY(done.load());
        killer.join();
        QVERIFY(killed.load());
        const std::size_t count = m_dlg->ticks.size();
        QTest::qWait(50);
        QCOMPARE(m_dlg->ticks.size(), count);
        for (const CProbeDlg::Tick& t : m_dlg->ticks) {
            QCOMPARE(t.id, 7);
            QVERIFY(t.onGuiThread);
        }
        QVERIFY(!m_dlg->KillTimer(7));
        QCOMPARE(m_dlg->SetTimer(0, 5), UINT_PTR(0));
    }

    // Ending the dialog while a worker still calls into it waits for the worker, serving its
    // calls, and neither deadlocks nor touches freed controls.
    void destroyWaitsForWorkerWithoutDeadlock() {
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        CProbeDlg* dlg = m_dlg.get();
        struct Param {
            CProbeDlg* dlg;
            std::atomic<bool>* stop;
            std::atomic<int>* calls;
        };
        static Param param;
        param = {dlg, &stop, &calls};
        QVERIFY(AfxBeginThread(
            [](void* p) -> UINT {
                auto* prm = static_cast<Param*>(p);
                while (!prm->stop->load()) {
                    prm->dlg->SetDlgItemText(kEdit, "tick");
                    ++*prm->calls;
                }
                prm->dlg->SetDlgItemText(kEdit, "last");
                return 0;
            },
            &param));
        QTRY_VERIFY(calls.load() > 3);
        dlg->onEditChange = [&] {
            if (calls.load() > 10) stop = true;
        };
        m_dlg->DestroyWindow();
        QVERIFY(stop.load());
        QCOMPARE(m_dlg->events.back().text, std::string("last"));
        QVERIFY(!m_dlg->m_hWnd);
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

    // The box carries the application title, and a worker's box is built and run on the
    // dialog's thread, not on the worker's. The box is closed before anything is compared, so a
    // failing check cannot leave the worker waiting on it.
    void messageBoxFromWorker() {
        QString caption;
        QString text;
        std::atomic<QThread*> boxThread{nullptr};
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                caption = box->windowTitle();
                text = box->text();
                boxThread = box->thread();  // the thread that built the box
                box->accept();
            }
        });
        poll.start(10);
        std::atomic<bool> returned{false};
        std::atomic<bool> workerIsGuiThread{true};
        std::atomic<bool> boxOnWorker{true};
        std::thread worker([&] {
            workerIsGuiThread = QThread::currentThread() == qApp->thread();
            AfxMessageBox("Can't open file");
            boxOnWorker = boxThread.load() == QThread::currentThread();
            returned = true;
        });
        QTRY_VERIFY(returned.load());
        worker.join();
        poll.stop();
        QCOMPARE(text, QString("Can't open file"));
        QCOMPARE(caption, QString("Probe App"));
        QVERIFY(!workerIsGuiThread.load());
        QVERIFY(!boxOnWorker.load());
        QCOMPARE(boxThread.load(), qApp->thread());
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
