// Start-up, the About box and how the program ends.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>

#include "DialogTestSupport.h"
#include "AboutBox.h"
#include "HeaderApp.h"
#include "HeaderDlg.h"
#include "QtBridge.h"
#include "VantorResources.h"
#include "resource.h"

namespace {

// Runs check on every modal dialog that comes up while body runs, and counts them.
int WithModalWatcher(const std::function<void(QDialog*)>& check, const std::function<void()>& body) {
    int seen = 0;
    // The body usually blocks in a modal loop. Only something driven by events, like this timer,
    // can act on the box from inside that loop and let the body return.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The mark is on the dialog object, so a box that stays open for several ticks is counted
        // once, while a new box counts again.
        if (!dialog || dialog->property("vantor.seen").toBool()) return;
        // Set before check runs, because check may process events and let the timer fire again for
        // the same box.
        dialog->setProperty("vantor.seen", true);
        ++seen;
        check(dialog);
    });
    poll.start(5);
    body();
    return seen;
}

// Presses OK first and checks what the box showed afterwards, so a failing check cannot leave
// the modal box open.
void CheckAboutAndPressOk(QDialog* about) {
    // Everything is read before the click, since the box may be gone after it.
    const QString title = about->windowTitle();
    bool version = false;
    int pictures = 0;
    QSize pictureSize;
    QPoint picturePos;
    for (QLabel* label : about->findChildren<QLabel*>()) {
        version = version || label->text() == "Vantor Version 1.1";
        // A text label has no pixmap, so only the picture control is counted here.
        if (!label->pixmap().isNull()) {
            ++pictures;
            pictureSize = label->pixmap().size();
            picturePos = label->pos();
        }
    }
    // Dialog units depend on the font, so the expected position is worked out from the font the
    // box really uses.
    const DialogBaseUnits u = AfxDialogBaseUnits(about->font());
    int oks = 0;
    for (QPushButton* b : about->findChildren<QPushButton*>()) {
        if (b->text() != "OK") continue;
        ++oks;
        b->click();
    }
    // A failing comparison leaves only this function, not the test that called it. By then the box
    // has been dismissed, so the test still runs to its end.
    QCOMPARE(oks, 1);
    QCOMPARE(title, QString("About Vantor"));
    QVERIFY(version);
    QCOMPARE(pictures, 1);
    QCOMPARE(pictureSize, QSize(64, 64));
    // The template puts the picture at 0, 10 in dialog units, which is why only the vertical value
    // needs converting.
    QCOMPARE(picturePos, QPoint(0, u.Y(10)));
}

}  // namespace

// The tests share one application object and run in the order they are declared. A test that sets
// m_pMainWnd clears it again at its end, because its dialog lives on the stack and the pointer
// would outlive it.
class AppTest : public QObject {
    Q_OBJECT

    CHeaderApp* m_app = nullptr;

private slots:
    // The profile folder is redirected and the resources are registered before the application
    // object exists, so it cannot start out with the user's settings or without its tables.
    void initTestCase() {
        UseOwnProfileFolder();
        AfxSetResources(&VantorResources());
        // Static, because m_app is used by later tests after this function has returned.
        static CHeaderApp app;
        m_app = &app;
        app.SetNamesFromExecutable(QCoreApplication::applicationFilePath().toStdString());
        // Answers a file dialog with Cancel, so no test waits for someone to choose a file.
        CFileDialog::SetResponder([](CFileDialog&) -> std::intptr_t { return IDCANCEL; });
    }

    // The rows sit on the edges of the About range: 15 is just below it, 16 and 31 are its first
    // and last values, and 48 lies beyond both of the program's own entries.
    void sysCommands_data() {
        QTest::addColumn<UINT>("command");
        QTest::addColumn<int>("aboutBoxes");
        QTest::newRow("15: default") << 15u << 0;
        QTest::newRow("16: About entry") << 16u << 1;
        QTest::newRow("31: About range") << 31u << 1;
        QTest::newRow("48: default") << 48u << 0;
        QTest::newRow("SC_MAXIMIZE: default, not maximised") << UINT(SC_MAXIMIZE) << 0;
    }
    // 16 to 31 open the About box; the rest is the default processing.
    void sysCommands() {
        QFETCH(UINT, command);
        CHeaderDlg dlg;
        m_app->m_pMainWnd = &dlg;
        QVERIFY(dlg.Create());
        // Qt's own placement is off by a guessed frame where the window system reports none (an
        // X display without a window manager): gui.placement.xcb runs this there.
        const QPoint mainCentre = AfxWidget(dlg.m_hWnd)->frameGeometry().center();
        const int seen = WithModalWatcher(
            [&](QDialog* about) {
                // Centred over the main dialog, which takes no input meanwhile.
                const QPoint offCentre = about->frameGeometry().center() - mainCentre;
                // The state is recorded while the box is open and verified only after OK, as a
                // failed check must not leave it waiting.
                const bool modal = about->isModal();
                const bool active = QApplication::activeModalWidget() == about;
                CheckAboutAndPressOk(about);
                // One pixel is allowed, because centring a box whose size differs from the
                // dialog's by an odd number has to round.
                QVERIFY2(
                    offCentre.manhattanLength() <= 1,
                    qPrintable(
                        QString("off centre by %1, %2").arg(offCentre.x()).arg(offCentre.y())));
                QVERIFY(modal);
                QVERIFY(active);
            },
            [&] { dlg.SendMessage(WM_SYSCOMMAND, command, 0); });
        QTEST(seen, "aboutBoxes");
        // The main dialog must come through each command still shown and not enlarged, SC_MAXIMIZE
        // included.
        QVERIFY(AfxWidget(dlg.m_hWnd)->isVisible());
        QVERIFY(!AfxWidget(dlg.m_hWnd)->isMaximized());
        dlg.DestroyWindow();
        m_app->m_pMainWnd = nullptr;
    }

    // The default processing: Minimize minimises, Close ends the dialog as cancel.
    void defaultSysCommands() {
        CHeaderDlg dlg;
        QVERIFY(dlg.Create());
        dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        // Minimising may take effect only after events have run, so the check is repeated until it
        // holds or times out.
        QTRY_VERIFY(dlg.IsIconic());
        dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        QTRY_VERIFY(!AfxWidget(dlg.m_hWnd)->isVisible());
        // Closing hides the dialog but does not destroy it, so its result can still be read until
        // DestroyWindow.
        QCOMPARE(static_cast<QDialog*>(AfxWidget(dlg.m_hWnd))->result(), int(IDCANCEL));
        dlg.DestroyWindow();
    }

    // Where a window menu cannot be extended, the dialog's own context menu carries the entry.
    void aboutFromContextMenu() {
        CHeaderDlg dlg;
        m_app->m_pMainWnd = &dlg;
        QVERIFY(dlg.Create());
        QWidget* widget = AfxWidget(dlg.m_hWnd);
        QTimer pick;
        bool chosen = false;
        // The menu may run its own event loop while the event is being sent, so the choice is made
        // from a timer. The flag keeps a later tick from choosing a second time.
        QObject::connect(&pick, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || chosen) return;
            for (QAction* a : menu->actions()) {
                if (a->text() == "&About vantor...") {
                    chosen = true;
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                }
            }
        });
        // Started before the event is sent, since sendEvent may not return until the menu has
        // closed.
        pick.start(5);
        const int seen = WithModalWatcher(CheckAboutAndPressOk, [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 5), widget->mapToGlobal(QPoint(300, 5)));
            QApplication::sendEvent(widget, &event);
        });
        QVERIFY(chosen);
        QCOMPARE(seen, 1);
        dlg.DestroyWindow();
        m_app->m_pMainWnd = nullptr;
    }

    // An assistive tool's "Press" on the context menu's About entry opens the box, as a click
    // does, and the menu closes.
    void aboutThroughAssistiveTool() {
        CHeaderDlg dlg;
        m_app->m_pMainWnd = &dlg;
        QVERIFY(dlg.Create());
        QWidget* widget = AfxWidget(dlg.m_hWnd);
        QTimer press;
        bool pressed = false;
        int ticksAfterPress = 0;
        QStringList actions;
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            // A press that leaves the menu open has failed; close it so the test can say so.
            if (pressed) {
                // At 5 ms a tick, 400 ticks give the menu about two seconds to close by itself.
                if (++ticksAfterPress > 400) menu->close();
                return;
            }
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
            if (!iface) return;
            for (int i = 0; i < iface->childCount(); ++i) {
                QAccessibleInterface* item = iface->child(i);
                // The accessible name comes without the ampersand that the action's text carries.
                // Entries without a name match or an action interface are passed over.
                if (!item || item->text(QAccessible::Name) != "About vantor...") continue;
                QAccessibleActionInterface* action = item->actionInterface();
                if (!action) continue;
                pressed = true;
                // The names are copied before the press, because the press may close the menu and
                // take the interface with it.
                actions = action->actionNames();
                action->doAction(QAccessibleActionInterface::pressAction());
                return;
            }
        });
        press.start(5);
        QPointer<QMenu> menuSeen;
        const int seen = WithModalWatcher(
            [&](QDialog* about) {
                // Taken while the About box is up: a menu still open at that moment would be
                // caught here. QPointer also turns null if the menu is deleted later.
                menuSeen = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                CheckAboutAndPressOk(about);
            },
            [&] {
                QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 5),
                                        widget->mapToGlobal(QPoint(300, 5)));
                QApplication::sendEvent(widget, &event);
            });
        press.stop();
        QVERIFY(pressed);
        QVERIFY(actions.contains(QAccessibleActionInterface::pressAction()));
        QCOMPARE(seen, 1);
        QVERIFY(!menuSeen);  // the menu was closed before the box came up
        QVERIFY(!QApplication::activePopupWidget());
        dlg.DestroyWindow();
        m_app->m_pMainWnd = nullptr;
    }

    void aboutDismissal_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("Enter") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }
    void aboutDismissal() {
        QFETCH(int, how);
        CAboutBox about;
        // Starts at a value that is neither IDOK nor IDCANCEL, so a result that was not set cannot
        // pass.
        std::intptr_t result = -2;
        for (int round = 0; round < 2; ++round) {  // it opens again as often as asked
            const int seen = WithModalWatcher(
                [&](QDialog* d) {
                    if (how == 0) QTest::keyClick(d, Qt::Key_Return);
                    if (how == 1) QTest::keyClick(d, Qt::Key_Escape);
                    if (how == 2) d->close();
                },
                [&] { result = about.DoModal(); });
            QCOMPARE(seen, 1);
            // Enter presses the default button and gives IDOK, while Escape and the close box both
            // count as cancel.
            QCOMPARE(result, std::intptr_t(how == 0 ? IDOK : IDCANCEL));
        }
    }

    void closingEndsAndWritesNothing_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("Exit button") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
        QTest::newRow("Close of the window menu") << 3;
    }
    // InitInstance runs the dialog and returns false; closing writes nothing to the profile.
    void closingEndsAndWritesNothing() {
        QFETCH(int, how);
        const QString profile = QString::fromStdString(m_app->m_strProfileName);
        // An older profile is removed first, so finding one at the end could only mean that
        // closing wrote it.
        QFile::remove(profile);
        // InitInstance does not return while the dialog is open, so the closing step is queued
        // beforehand and runs inside the dialog's own loop.
        QTimer::singleShot(0, [&] {
            auto* dlg = static_cast<CHeaderDlg*>(AfxGetMainWnd());
            QVERIFY(dlg && dlg->m_hWnd);
            QWidget* w = AfxWidget(dlg->m_hWnd);
            QVERIFY(QTest::qWaitForWindowExposed(w));
            if (how == 0) static_cast<QPushButton*>(AfxDlgItemWidget(dlg, IDCANCEL))->click();
            // The key goes to an edit field, not to the dialog, to show that Escape still ends the
            // program while the user is typing.
            if (how == 1) QTest::keyClick(AfxDlgItemWidget(dlg, IDC_PRODUCT_ID), Qt::Key_Escape);
            if (how == 2) w->close();
            // The entry is looked up by its full text, including the tab and the shortcut after
            // it.
            if (how == 3) AfxChooseSystemMenuEntry(dlg, "&Close\tAlt+F4");
        });
        // FALSE tells the framework not to enter a message loop, since the dialog has already run
        // and ended.
        QCOMPARE(m_app->InitInstance(), FALSE);
        QVERIFY(!AfxGetMainWnd());
        QVERIFY(!QFile::exists(profile));
    }
};

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(AppTest)
#include "test_app.moc"
