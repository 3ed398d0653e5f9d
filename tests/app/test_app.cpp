// Start-up, the About box and how the program ends.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>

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
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->property("vantor.seen").toBool()) return;
        dialog->setProperty("vantor.seen", true);
        ++seen;
        check(dialog);
    });
    poll.start(5);
    body();
    return seen;
}

void CheckAboutAndPressOk(QDialog* about) {
    QCOMPARE(about->windowTitle(), QString("About Vantor"));
    bool version = false;
    bool picture = false;
    for (QLabel* label : about->findChildren<QLabel*>()) {
        version = version || label->text() == "Vantor Version 1.1";
        if (!label->pixmap().isNull()) {
            picture = true;
            QCOMPARE(label->pixmap().size(), QSize(64, 64));
            const DialogBaseUnits u = AfxDialogBaseUnits(about->font());
            QCOMPARE(label->pos(), QPoint(0, u.Y(10)));
        }
    }
    QVERIFY(version);
    QVERIFY(picture);
    for (QPushButton* b : about->findChildren<QPushButton*>())
        if (b->text() == "OK") b->click();
}

}  // namespace

class AppTest : public QObject {
    Q_OBJECT

    CHeaderApp* m_app = nullptr;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        AfxSetResources(&VantorResources());
        static CHeaderApp app;
        m_app = &app;
        app.SetNamesFromExecutable(QCoreApplication::applicationFilePath().toStdString());
        CFileDialog::SetResponder([](CFileDialog&) -> std::intptr_t { return IDCANCEL; });
    }

    void sysCommands_data() {
        QTest::addColumn<UINT>("command");
        QTest::addColumn<int>("aboutBoxes");
        QTest::newRow("15: default") << 15u << 0;
        QTest::newRow("16: About entry") << 16u << 1;
        QTest::newRow("31: About range") << 31u << 1;
        QTest::newRow("32: default") << 32u << 0;
        QTest::newRow("SC_MAXIMIZE: default, not maximised") << UINT(SC_MAXIMIZE) << 0;
    }
    // 16 to 31 open the About box; the rest is the default processing.
    void sysCommands() {
        QFETCH(UINT, command);
        CHeaderDlg dlg;
        m_app->m_pMainWnd = &dlg;
        QVERIFY(dlg.Create());
        const QPoint mainCentre = AfxWidget(dlg.m_hWnd)->frameGeometry().center();
        const int seen = WithModalWatcher(
            [&](QDialog* about) {
                // Centred over the main dialog, which takes no input meanwhile.
                QVERIFY((about->frameGeometry().center() - mainCentre).manhattanLength() <= 6);
                QVERIFY(about->isModal());
                QCOMPARE(QApplication::activeModalWidget(), about);
                CheckAboutAndPressOk(about);
            },
            [&] { dlg.SendMessage(WM_SYSCOMMAND, command, 0); });
        QTEST(seen, "aboutBoxes");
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
        QTRY_VERIFY(dlg.IsIconic());
        dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        QTRY_VERIFY(!AfxWidget(dlg.m_hWnd)->isVisible());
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

    void aboutDismissal_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("Enter") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }
    void aboutDismissal() {
        QFETCH(int, how);
        CAboutBox about;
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
        QFile::remove(profile);
        QTimer::singleShot(0, [&] {
            auto* dlg = static_cast<CHeaderDlg*>(AfxGetMainWnd());
            QVERIFY(dlg && dlg->m_hWnd);
            QWidget* w = AfxWidget(dlg->m_hWnd);
            QVERIFY(QTest::qWaitForWindowExposed(w));
            if (how == 0) static_cast<QPushButton*>(AfxDlgItemWidget(dlg, IDCANCEL))->click();
            if (how == 1) QTest::keyClick(AfxDlgItemWidget(dlg, IDC_PRODUCT_ID), Qt::Key_Escape);
            if (how == 2) w->close();
            if (how == 3) AfxChooseSystemMenuEntry(dlg, "&Close\tAlt+F4");
        });
        QCOMPARE(m_app->InitInstance(), FALSE);
        QVERIFY(!AfxGetMainWnd());
        QVERIFY(!QFile::exists(profile));
    }
};

QTEST_MAIN(AppTest)
#include "test_app.moc"
