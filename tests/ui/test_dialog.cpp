// The main dialog as template 102 builds it: controls, limits, keyboard, toolbar, status line,
// accessibility.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <cstring>

#include "DialogTestSupport.h"
#include "HeaderDlg.h"
#include "QtBridge.h"
#include "VantorResources.h"
#include "resource.h"

// Runs the dialog through Qt Test: initTestCase sets up resources, the application object and the
// file-dialog responder once, and then each test or data row gets its own CHeaderDlg from init,
// destroyed again in cleanup. Tests look widgets up by control id through W, act on them with Qt
// key events or window messages, and read the result back through the dialog's own calls, the
// widgets or grabbed pixels. A function ending in _data fills the table whose rows the test of the
// same name fetches. Tests share the responder's counter, which init sets back to zero, and the
// installed resource table, which a test that swaps it has to put back.
class DialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CHeaderDlg> m_dlg;
    // Number of file dialogs asked for since init. Because init runs again for each data row, a
    // test can compare with 1 or 2 without regard to earlier rows.
    int m_openCalls = 0;

    // Looks the widget up afresh in the current dialog, so it may be called only between init and
    // cleanup, and its result must not be kept beyond the test.
    QWidget* W(int id) { return AfxDlgItemWidget(m_dlg.get(), id); }
    QWidget* Dialog() { return AfxWidget(m_dlg->m_hWnd); }
    static const DialogTemplate& Template() { return *AfxFindDialogTemplate(IDD_VANTOR_DIALOG); }

private slots:
    // Qt Test calls this once, before the first init. Resources, application object and responder
    // must be in place by then, because init already creates a dialog.
    void initTestCase() {
        UseOwnProfileFolder();
        AfxSetResources(&VantorResources());
        // Static, so that the application object outlives this function and is still there for the
        // dialogs that init creates later.
        static CWinApp app;
        app.SetNamesFromExecutable(QCoreApplication::applicationFilePath().toStdString());
        // Every Open in these tests is cancelled; it only counts.
        CFileDialog::SetResponder([this](CFileDialog&) -> std::intptr_t {
            // The count rises before the cancel is returned. Since no file is ever chosen, an Open
            // leaves the fields as they were, which enterActivatesOpen relies on when it reads its
            // text back.
            ++m_openCalls;
            return IDCANCEL;
        });
    }

    // Runs before each test function and each data row, so text, focus and window state left by
    // one row cannot reach the next.
    void init() {
        m_openCalls = 0;
        m_dlg = std::make_unique<CHeaderDlg>();
        QVERIFY(m_dlg->Create());
        // Focus, key events, geometry and grabbed pixels are meaningful only for a window that is
        // really shown, so the tests start after it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(Dialog()));
    }

    void cleanup() {
        // The window is destroyed while the C++ object still exists; the object itself is released
        // after that.
        m_dlg->DestroyWindow();
        m_dlg.reset();
    }

    // Every control of the template exists as the kind of widget its class and style ask for,
    // with its text, in its place.
    void templateBuildsEveryControl() {
        const DialogTemplate& t = Template();
        // The 61 controls are the sum of the kinds counted at the end: 14 edits, 25 check boxes, 5
        // groups, 5 buttons and 12 labels. A control added to the template changes this total and
        // one of those.
        QCOMPARE(int(t.controlCount), 61);
        // Template coordinates are in dialog units, which depend on the font. X and Y scale
        // separately, so widths go through X and heights through Y.
        const DialogBaseUnits u = AfxDialogBaseUnits(Dialog()->font());
        std::vector<QWidget*> seen;
        int groups = 0, boxes = 0, edits = 0, buttons = 0, labels = 0;
        for (QWidget* child : Dialog()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // The toolbar does not come from the template's control list, so counting it would
            // upset the comparison with 61.
            if (qobject_cast<QToolBar*>(child)) continue;
            seen.push_back(child);
        }
        QCOMPARE(int(seen.size()), 61);
        for (std::size_t i = 0; i < t.controlCount; ++i) {
            const ControlTemplate& c = t.controls[i];
            const QString text = QString::fromLatin1(c.text);
            QWidget* w = nullptr;
            // Static controls share one id and cannot be told apart by it. For them w stays null,
            // and the group and label branches search the collected widgets by text and place
            // instead.
            if (c.id != IDC_STATIC) {
                w = W(c.id);
                QVERIFY2(w, qPrintable(QString("control %1 missing").arg(c.id)));
            }
            const QRect expected(u.X(c.x), u.Y(c.y), u.X(c.cx), u.Y(c.cy));
            if (std::strcmp(c.windowClass, "EDIT") == 0) {
                ++edits;
                if (c.style & ES_MULTILINE) QVERIFY(qobject_cast<QPlainTextEdit*>(w));
                else QVERIFY(qobject_cast<QLineEdit*>(w));
                QCOMPARE(w->geometry(), expected);
            } else if ((c.style & BS_TYPEMASK) == BS_AUTOCHECKBOX && std::strcmp(c.windowClass, "BUTTON") == 0) {
                // The button kind is a number in the low style bits, not a set of flags, so it is
                // masked and compared whole. The class is tested too, because the same bits mean
                // other things for other classes.
                ++boxes;
                auto* box = qobject_cast<QCheckBox*>(w);
                QVERIFY(box);
                QCOMPARE(box->text(), text);
                QVERIFY(!box->isChecked());
                QCOMPARE(w->geometry(), expected);
            } else if ((c.style & BS_TYPEMASK) == BS_GROUPBOX && std::strcmp(c.windowClass, "BUTTON") == 0) {
                ++groups;
                bool found = false;
                for (QWidget* s : seen)
                    if (auto* g = qobject_cast<QGroupBox*>(s)) found = found || (g->title() == text && g->geometry() == expected);
                QVERIFY2(found, qPrintable(text));
            } else if (std::strcmp(c.windowClass, "BUTTON") == 0) {
                ++buttons;
                auto* button = qobject_cast<QPushButton*>(w);
                QVERIFY(button);
                QCOMPARE(button->text(), text);
                // Exactly the Open button may be the default; enterActivatesOpen depends on this.
                QCOMPARE(button->isDefault(), c.id == IDC_OPEN);
                QCOMPARE(w->geometry(), expected);
            } else {
                ++labels;
                // The status label has an id of its own, so it is checked directly and over its
                // whole rectangle. Other labels are matched by text and top left corner, which
                // leaves their size free to differ from the template.
                if (c.id == IDC_STATUS) {
                    QCOMPARE(w->geometry(), expected);
                    continue;
                }
                bool found = false;
                for (QWidget* s : seen)
                    if (auto* l = qobject_cast<QLabel*>(s)) found = found || (l->text() == text && l->pos() == expected.topLeft());
                QVERIFY2(found, qPrintable(text));
            }
        }
        // These totals catch a control that landed in the wrong branch: whatever is neither EDIT
        // nor BUTTON falls through to the labels.
        QCOMPARE(edits, 14);
        QCOMPARE(boxes, 25);
        QCOMPARE(groups, 5);
        QCOMPARE(buttons, 5);
        QCOMPARE(labels, 12);
    }

    // The mended labels: bit value 4 of the first digit is the keyboard, 2 the gun.
    void keyboardAndGunLabels() {
        QCOMPARE(m_dlg->GetDlgItemText(IDC_KEYBOARD), std::string("Keyboard"));
        QCOMPARE(m_dlg->GetDlgItemText(IDC_GUN), std::string("Gun"));
        // The numbers are pinned as well as the names. If the two constants and their labels were
        // swapped together, the text checks above would still pass.
        QCOMPARE(IDC_KEYBOARD, 1019);
        QCOMPARE(IDC_GUN, 1020);
        // The labels sit where the flag order puts them: "Keyboard" second in the group.
        QVERIFY(W(1018)->y() < W(1019)->y() && W(1019)->y() < W(1020)->y());
    }

    // Tab order is template order over the controls with a tab stop.
    void tabOrderFollowsTemplate() {
        std::vector<QWidget*> expected;
        const DialogTemplate& t = Template();
        for (std::size_t i = 0; i < t.controlCount; ++i)
            if (t.controls[i].style & WS_TABSTOP) expected.push_back(W(t.controls[i].id));
        // 44 is the 14 edits, 25 check boxes and 5 buttons together; the two read-only edits are
        // among them.
        QCOMPARE(int(expected.size()), 44);
        // The focus chain, from the first tab stop, over everything that takes Tab.
        std::vector<QWidget*> chain{expected.front()};
        // The focus chain is a ring, so the walk ends when it comes back to the first tab stop.
        // The cap of 200 keeps the list bounded should it not.
        for (QWidget* w = expected.front()->nextInFocusChain(); w != expected.front() && chain.size() < 200;
             w = w->nextInFocusChain()) {
            // The chain also holds widgets that Tab skips and the inner parts of other widgets,
            // such as the toolbar's buttons. The focus policy and the parent test leave the
            // dialog's own tab stops.
            if ((w->focusPolicy() & Qt::TabFocus) && w->parentWidget() == Dialog()) chain.push_back(w);
        }
        QCOMPARE(chain, expected);
    }

    // One row for each of the 12 editable fields. The other two edits, 1028 and 1031, are
    // read-only and have their own test.
    void lengthLimits_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("limit");
        QTest::newRow("Media ID") << 1033 << 4;
        QTest::newRow("Media Config") << 1032 << 9;
        QTest::newRow("control digits") << 1000 << 4;
        QTest::newRow("expansion digit") << 1001 << 1;
        QTest::newRow("video digit") << 1002 << 1;
        QTest::newRow("OS digit") << 1003 << 1;
        QTest::newRow("Product ID") << 1038 << 10;
        QTest::newRow("Version") << 1034 << 6;
        QTest::newRow("Release Date") << 1035 << 8;
        QTest::newRow("First-read filename") << 1036 << 16;
        QTest::newRow("Manufacturer") << 1037 << 16;
        QTest::newRow("Title") << 1039 << 127;
    }
    // Typing stops at the limit; text the program sets is not cut.
    void lengthLimits() {
        QFETCH(int, id);
        QFETCH(int, limit);
        QWidget* w = W(id);
        w->setFocus();
        // Three characters more than fit are typed. With a limit of 4, seven are sent and the
        // field must hold "1111".
        QTest::keyClicks(w, QString(limit + 3, QLatin1Char('1')));
        QCOMPARE(m_dlg->GetDlgItemText(id), std::string(std::size_t(limit), '1'));
        // Five over the limit, set by the program: a field limited to 4 must give back all nine
        // letters. This is why a stored value longer than its field can still be shown whole.
        const std::string longer(std::size_t(limit) + 5, 'A');
        m_dlg->SetDlgItemText(id, longer);
        QCOMPARE(m_dlg->GetDlgItemText(id), longer);
    }

    // The room for a paste is the limit less the text that stays, so selected text counts as free
    // space. The pasted text is cut to that room from its front, and the text around the cursor is
    // kept.
    void pasteIsCutToTheLimit_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        const QString twelve = "ABCDEFGHIJKL";
        QTest::newRow("Product ID, empty") << 1038 << "" << 0 << 0 << twelve << "ABCDEFGHIJ";
        QTest::newRow("Product ID, after text")
            << 1038 << "T-1" << 3 << 0 << twelve << "T-1ABCDEFG";
        // The limit is 10 and three characters stay, so seven go in after the "T". The "-1" behind
        // the cursor is pushed along, not overwritten or dropped.
        QTest::newRow("Product ID, in the middle")
            << 1038 << "T-1" << 1 << 0 << twelve << "TABCDEFG-1";
        // Replacing the four characters "2345" leaves six, so the room is four and "abcd" goes in.
        QTest::newRow("Product ID, over a selection")
            << 1038 << "0123456789" << 2 << 4 << "abcdefgh"
            << "01abcd6789";
        QTest::newRow("Product ID, full: nothing fits") << 1038 << "0123456789" << 5 << 0 << "xyz"
                                                        << "0123456789";
        QTest::newRow("Product ID, fits whole") << 1038 << "T-" << 2 << 0 << "36801N"
                                                << "T-36801N";
        QTest::newRow("Media ID") << 1033 << "" << 0 << 0 << twelve << "ABCD";
        QTest::newRow("Media Config") << 1032 << "" << 0 << 0 << twelve << "ABCDEFGHI";
        QTest::newRow("control digits") << 1000 << "" << 0 << 0 << "E000F10"
                                        << "E000";
        QTest::newRow("expansion digit") << 1001 << "" << 0 << 0 << "F10"
                                         << "F";
        QTest::newRow("video digit") << 1002 << "" << 0 << 0 << "10"
                                     << "1";
        QTest::newRow("OS digit") << 1003 << "" << 0 << 0 << "01"
                                  << "0";
        QTest::newRow("Version") << 1034 << "" << 0 << 0 << "V1.0023"
                                 << "V1.002";
        QTest::newRow("Release Date") << 1035 << "" << 0 << 0 << "2000100212"
                                      << "20001002";
        // Trailing spaces count like other characters: the name has 12 and the four spaces fill
        // the field to 16, so "XY" is cut and the spaces stay.
        QTest::newRow("First-read filename") << 1036 << "" << 0 << 0 << "1ST_READ.BIN    XY"
                                             << "1ST_READ.BIN    ";
        QTest::newRow("Manufacturer") << 1037 << "" << 0 << 0 << "SEGA LC-T-36    XY"
                                      << "SEGA LC-T-36    ";
        QTest::newRow("Title") << 1039 << "" << 0 << 0 << QString(130, 'T') << QString(127, 'T');
        // A line break is stored as CR LF: two of the 127 bytes.
        QTest::newRow("Title, a line break needs two")
            << 1039 << QString(125, 'x') << 125 << 0 << "\nY" << QString(125, 'x') + "\r\n";
        // One byte is free but the break needs two, and it is not split. The "Y" behind it would
        // fit but is dropped too, since the cut keeps a leading part of the paste and skips
        // nothing.
        QTest::newRow("Title, no room for a line break")
            << 1039 << QString(126, 'x') << 126 << 0 << "\nY" << QString(126, 'x');
        // 127 less the 3 selected leaves 124, so three letters fit: 10 + 3 + 114 is 127 again.
        QTest::newRow("Title, over a selection") << 1039 << QString(127, 'x') << 10 << 3 << "ABCDE"
                                                 << QString(10, 'x') + "ABC" + QString(114, 'x');
    }
    // A paste longer than the room left keeps as much as fits, in every field, as edit controls
    // do; a paste that fits goes in whole.
    void pasteIsCutToTheLimit() {
        QFETCH(int, id);
        QFETCH(QString, before);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        m_dlg->SetDlgItemText(id, before.toStdString());
        QWidget* w = W(id);
        w->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            // A length of 0 selects nothing and just places the cursor at selStart.
            line->setSelection(selStart, selLength);
        } else {
            auto* multi = qobject_cast<QPlainTextEdit*>(w);
            QTextCursor cursor = multi->textCursor();
            // The first call moves cursor and anchor together and the second moves the cursor
            // alone, which makes the selection. textCursor returns a copy, so nothing changes in
            // the widget until it is set back.
            cursor.setPosition(selStart);
            cursor.setPosition(selStart + selLength, QTextCursor::KeepAnchor);
            multi->setTextCursor(cursor);
        }
        QGuiApplication::clipboard()->setText(pasted);
        // The paste goes in by its key, so it takes the same path through the widget as a user's
        // paste.
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(QString::fromStdString(m_dlg->GetDlgItemText(id)), after);
    }

    void readOnlyFieldsRefuseTypingButCopy_data() {
        QTest::addColumn<int>("id");
        QTest::newRow("Hardware ID") << 1028;
        QTest::newRow("Vendor ID") << 1031;
    }
    void readOnlyFieldsRefuseTypingButCopy() {
        QFETCH(int, id);
        m_dlg->SetDlgItemText(id, "SEGA ENTERPRISES");
        auto* edit = qobject_cast<QLineEdit*>(W(id));
        QVERIFY(edit->isReadOnly());
        // A read-only field still takes Tab, so that its text can be reached and copied from the
        // keyboard.
        QVERIFY(edit->focusPolicy() & Qt::TabFocus);
        edit->setFocus();
        QTest::keyClicks(edit, "xyz");
        QCOMPARE(edit->text(), QString("SEGA ENTERPRISES"));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(edit->selectedText(), QString("SEGA ENTERPRISES"));
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("SEGA ENTERPRISES"));
    }

    void enterActivatesOpen_data() {
        QTest::addColumn<int>("id");
        // All 14 edits, the two read-only ones included, since Enter must work wherever the focus
        // is.
        for (int id : {1000, 1001, 1002, 1003, 1028, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039})
            QTest::newRow(QByteArray::number(id).constData()) << id;
    }
    // Enter in any edit, the multi-line Title included, is the default button "&Open".
    void enterActivatesOpen() {
        QFETCH(int, id);
        QWidget* w = W(id);
        w->setFocus();
        m_dlg->SetDlgItemText(id, "ab");
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(m_openCalls, 1);
        // The unchanged text shows that Enter was not also inserted as a line break, which matters
        // for the multi-line Title.
        QCOMPARE(m_dlg->GetDlgItemText(id), std::string("ab"));
        // The keypad's Enter is a different key code from Return, so it is tested on its own.
        QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(m_openCalls, 2);
    }

    void toolbarButtonsAndTooltips_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("tip");
        QTest::newRow("open") << 32780 << "Open image file";
        QTest::newRow("save") << 32783 << "Save Changes";
        QTest::newRow("undo") << 32785 << "Undo changes since last save";
        QTest::newRow("lookup") << 32787 << "Look up product ID on SEGA website";
    }
    // Hovering a toolbar button asks the dialog's tooltip handler; the button's command reaches
    // the same handler as its push button.
    void toolbarButtonsAndTooltips() {
        QFETCH(int, command);
        QFETCH(QString, tip);
        QAction* action = AfxToolBarAction(&m_dlg->ToolBar(), UINT(command));
        QVERIFY(action);
        QVERIFY(!action->icon().isNull());
        auto* bar = qobject_cast<QToolBar*>(AfxWidget(m_dlg->ToolBar().m_hWnd));
        QWidget* button = bar->widgetForAction(action);
        QCOMPARE(bar->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(bar->width(), Dialog()->width());
        QVERIFY(bar->height() <= AfxDialogBaseUnits(Dialog()->font()).Y(20));
        // The event is sent straight to the button, with local and global position, so the test
        // need not move the mouse or wait for the hover delay.
        QHelpEvent hover(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(button, &hover);
        QTRY_COMPARE(QToolTip::text(), tip);
        // Hidden again so that the next row cannot be satisfied by this row's tip.
        QToolTip::hideText();
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), tip);
        // Open is the command whose effect the responder can count, so it alone is triggered here.
        if (command == 32780) {
            action->trigger();
            QCOMPARE(m_openCalls, 1);
        }
    }

    // The narrow tooltip form is filled too; a request from identifier 0 is left alone.
    void narrowTooltipRequest() {
        TOOLTIPTEXTA ttt{};
        ttt.hdr.idFrom = ID_FILE_SAVE_HEADER;
        ttt.hdr.code = TTN_NEEDTEXTA;
        // The fill leaves no zero byte in the buffer, so the comparison below holds only if the
        // handler writes both the text and its terminator.
        std::memset(ttt.szText, '#', sizeof ttt.szText);
        m_dlg->SendMessage(WM_NOTIFY, 0, LPARAM(&ttt));
        QCOMPARE(std::string(ttt.szText), std::string("Save Changes"));
        TOOLTIPTEXTW none{};
        none.hdr.code = TTN_NEEDTEXTW;
        none.szText[0] = L'#';
        LRESULT result = 7;
        // OnWndMsg is called directly because its return value tells whether the message was
        // handled. The structure is zeroed, so idFrom is 0, and the '#' must survive.
        QVERIFY(!m_dlg->OnWndMsg(WM_NOTIFY, 0, LPARAM(&none), &result));
        QCOMPARE(none.szText[0], L'#');
    }

    // A long string is cut to what the narrow form holds; a tool named by its window handle is
    // looked up by that window's identifier.
    void tooltipEdges() {
        // The strings, the long text and the table are static because the installed table refers
        // to them by pointer. They stay valid even when a failed check leaves the function early.
        static std::vector<StringResource> strings;
        const ResourceTable& base = VantorResources();
        strings.assign(base.strings, base.strings + base.stringCount);
        static const std::string longText(100, 'L');
        strings.push_back({40000, longText.c_str()});
        static ResourceTable table;
        table = base;
        // The pointer is taken after the last push_back, since growing the vector can move its
        // elements.
        table.strings = strings.data();
        table.stringCount = strings.size();
        AfxSetResources(&table);
        TOOLTIPTEXTA narrow{};
        narrow.hdr.idFrom = 40000;
        narrow.hdr.code = TTN_NEEDTEXTA;
        LRESULT result = 7;
        QVERIFY(m_dlg->OnWndMsg(WM_NOTIFY, 0, LPARAM(&narrow), &result));
        // The narrow buffer holds 80 characters, one of them the terminator, so 79 of the 100
        // remain.
        QCOMPARE(std::string(narrow.szText), std::string(79, 'L'));
        QCOMPARE(result, LRESULT(0));
        // Identifier from a window: the Open button (1045) has no string, so the text is empty.
        TOOLTIPTEXTW byWindow{};
        // With TTF_IDISHWND set, idFrom carries a window handle in place of a command id, and the
        // handler has to turn it into the control's id before looking up a string.
        byWindow.hdr.idFrom = std::uintptr_t(m_dlg->GetDlgItem(IDC_OPEN)->m_hWnd);
        byWindow.hdr.code = TTN_NEEDTEXTW;
        byWindow.uFlags = TTF_IDISHWND;
        byWindow.szText[0] = L'#';
        QVERIFY(m_dlg->OnWndMsg(WM_NOTIFY, 0, LPARAM(&byWindow), &result));
        QCOMPARE(byWindow.szText[0], L'\0');
        // The shipped table is put back because resources are global and later tests create their
        // dialogs from them.
        AfxSetResources(&VantorResources());
    }

    void accessibleNames_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        // Names are compared to the letter: a label's colon stays part of the name, while the "&"
        // that marks a shortcut, as in "&Open", does not.
        QTest::newRow("Hardware ID") << 1028 << "Hardware ID:";
        QTest::newRow("Vendor ID") << 1031 << "Vendor ID:";
        QTest::newRow("Media ID") << 1033 << "Media ID:";
        QTest::newRow("Media Config") << 1032 << "Media Config:";
        QTest::newRow("Version") << 1034 << "Version:";
        QTest::newRow("Release Date") << 1035 << "Release Date:";
        QTest::newRow("First-read") << 1036 << "First-read filename";
        QTest::newRow("Manufacturer") << 1037 << "Manufacturer's name/ID:";
        QTest::newRow("Product ID") << 1038 << "Product ID:";
        QTest::newRow("Title") << 1039 << "Title:";
        QTest::newRow("control digits") << 1000 << "Controls";
        QTest::newRow("expansion digit") << 1001 << "Ext Periph.";
        QTest::newRow("video digit") << 1002 << "Video";
        QTest::newRow("OS digit") << 1003 << "OS";
        QTest::newRow("Keyboard box") << 1019 << "Keyboard";
        QTest::newRow("Japan box") << 1027 << "(J)apan";
        QTest::newRow("Open") << 1045 << "Open";
        QTest::newRow("Search") << 1049 << "Search Prod ID";
        QTest::newRow("Exit") << 2 << "Exit";
    }
    void accessibleNames() {
        QFETCH(int, id);
        QFETCH(QString, name);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(W(id));
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }

    // Every control a user can reach has a name.
    void everyControlIsNamed() {
        // This search goes down through all levels, so the toolbar's buttons are checked as well
        // as the dialog's direct children.
        for (QWidget* child : Dialog()->findChildren<QWidget*>()) {
            // The status label is left out because it is empty while idle and so may have no name.
            if (!child->isVisible() || child == AfxDlgItemWidget(m_dlg.get(), IDC_STATUS)) continue;
            if (!(child->focusPolicy() & Qt::TabFocus) && !qobject_cast<QLabel*>(child) &&
                !qobject_cast<QGroupBox*>(child) && !qobject_cast<QToolButton*>(child))
                continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child);
            if (!iface || iface->role() == QAccessible::ToolBar) continue;
            QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), child->metaObject()->className());
        }
    }

    // Red text in the desktop's GUI font on the dialog's face colour; nothing when idle.
    void statusLine() {
        QWidget* label = W(IDC_STATUS);
        QCOMPARE(m_dlg->StatusLabel().GetTextColor(), RGB(255, 0, 0));
        const QColor face = QGuiApplication::palette().color(QPalette::Window);
        // Grabs the label anew on each call and returns its distinct colours. The mask drops the
        // alpha byte so that they compare with plain RGB values.
        auto colours = [&] {
            QSet<QRgb> set;
            const QImage image = label->grab().toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) set.insert(image.pixel(x, y) & 0xFFFFFF);
            return set;
        };
        QCOMPARE(colours(), QSet<QRgb>{face.rgb() & 0xFFFFFF});
        m_dlg->SetDlgItemText(IDC_STATUS, "Searching...");
        const QSet<QRgb> busy = colours();
        QVERIFY(busy.contains(0xFF0000));
        QVERIFY(busy.contains(face.rgb() & 0xFFFFFF));
        // Smoothed edges are mixes of red and the face colour. Over a grey face such a mix keeps
        // green equal to blue, so a pixel where they differ is some other colour, unless it is the
        // face itself.
        for (QRgb c : busy) QVERIFY(qGreen(c) == qBlue(c) || c == (face.rgb() & 0xFFFFFF));  // red over face only
        m_dlg->SetDlgItemText(IDC_STATUS, "");
        QCOMPARE(colours(), QSet<QRgb>{face.rgb() & 0xFFFFFF});
    }

    // Each group's frame runs its top line through the middle of its title, as desktop group
    // boxes do, so that no control inside crosses the line (the digit fields 1000-1003 and
    // "(J)apan" stand right below it).
    void groupFramesClearTheirControls() {
        const QColor face = Dialog()->palette().color(QPalette::Window);
        int groups = 0;
        for (QGroupBox* group : Dialog()->findChildren<QGroupBox*>()) {
            ++groups;
            const QImage image = group->grab().toImage();
            // The top line, left of the title (which stands on the line a character in).
            const QFontMetrics fm(group->font());
            // The column to probe: at least 4 pixels in, to clear the frame's corner, yet left of
            // the title. An average character width of 10 gives 10 / 2 + 1 = 6.
            const int x = std::max(4, fm.averageCharWidth() / 2 + 1);
            int line = -1;
            // Scans down to the first row that clearly differs from the face. The three channel
            // differences must add up to more than 24, so 8 in each is still background and 9 is a
            // line.
            for (int y = 0; y < image.height() && line < 0; ++y) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) +
                        std::abs(c.blue() - face.blue()) >
                    24)
                    line = y;
            }
            QVERIFY2(line >= 0, qPrintable(group->title()));
            // The title's ink reaches above and below the line.
            int top = image.height(), bottom = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int tx = 0;
                     tx < std::min(image.width() - 10, fm.horizontalAdvance(group->title()) +
                                                           2 * fm.averageCharWidth());
                     ++tx) {
                    const QColor c = image.pixelColor(tx, y);
                    // Ink must be more than 80 darker than the face, so paler shades do not count
                    // as title. If none is found, top stays at the image height and bottom at -1,
                    // and the check below fails.
                    if (c.lightness() < face.lightness() - 80) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
            QVERIFY2(top < line && bottom > line, qPrintable(QString("%1: title %2-%3, line %4")
                                                                 .arg(group->title())
                                                                 .arg(top)
                                                                 .arg(bottom)
                                                                 .arg(line)));
            // Turns the row inside the group's image into dialog coordinates, the ones its sibling
            // controls use.
            const int lineY = group->y() + line;
            for (QWidget* w : Dialog()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (w == group || qobject_cast<QGroupBox*>(w) || !w->isVisible()) continue;
                // The controls are siblings of the group box, not its children, so belonging to a
                // group is decided by lying wholly inside its rectangle.
                if (!group->geometry().contains(w->geometry())) continue;
                QVERIFY2(w->y() > lineY, qPrintable(QString("%1 at y %2, %3's line at %4")
                                                        .arg(w->accessibleName())
                                                        .arg(w->y())
                                                        .arg(group->title())
                                                        .arg(lineY)));
            }
        }
        // Guards against the loop passing because it found no groups.
        QCOMPARE(groups, 5);
    }

    // The longest status text fits the label in the font it is drawn in: drawn in a label
    // twice as wide, its last red pixel still falls inside the real width.
    void statusLineHoldsTheLongestText() {
        QWidget* label = W(IDC_STATUS);
        const QSize size = label->size();
        m_dlg->SetDlgItemText(IDC_STATUS, SearchingText(100, 100));
        QCOMPARE(m_dlg->GetDlgItemText(IDC_STATUS), std::string("Searching... 100%"));
        QCOMPARE(label->size(), size);
        // Text too long for the label would be clipped at its edge and go unseen. Doubling the
        // width for the grab shows how far it really runs; the size is then restored for the
        // overlap check.
        label->resize(size.width() * 2, size.height());
        const QImage image = label->grab().toImage();
        label->resize(size);
        int right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100)
                    right = std::max(right, x);
        QVERIFY(right > 0);
        // right is a column counted from 0, so in a label 100 pixels wide column 99 still fits and
        // column 100 does not.
        QVERIFY2(right < size.width(),
                 qPrintable(QString("text %1 px, label %2 px").arg(right + 1).arg(size.width())));
        // Nothing else of the dialog lies under the label.
        const QRect area = label->geometry();
        // The toolbar is exempt from the overlap check; any other visible child that touches the
        // label's rectangle fails it.
        for (QWidget* other : Dialog()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != label && other->isVisible() && !qobject_cast<QToolBar*>(other))
                QVERIFY2(!other->geometry().intersects(area), qPrintable(other->accessibleName()));
    }

    // Minimisable, neither maximisable nor resizable, centred, with its icon.
    void windowFrame() {
        QWidget* d = Dialog();
        QCOMPARE(d->windowTitle(), QString("Vantor"));
        QVERIFY(d->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(d->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes are what stops the window from being resized.
        QCOMPARE(d->minimumSize(), d->maximumSize());
        const DialogBaseUnits u = AfxDialogBaseUnits(d->font());
        QCOMPARE(d->size(), QSize(u.X(368), u.Y(226)));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred as a whole window; the frame's margins are only known once it is shown.
        QVERIFY(std::abs(d->frameGeometry().center().x() - area.center().x()) <= 3);
        // A few pixels are allowed for rounding when the window and the screen area are halved.
        QVERIFY(std::abs(d->frameGeometry().center().y() - area.center().y()) <= 3);
        QVERIFY(!d->windowIcon().isNull());
        // value(0) gives an invalid size when the icon has none, so an empty icon fails the
        // comparison instead of reading past the list.
        QCOMPARE(d->windowIcon().availableSizes().value(0), QSize(32, 32));
        const QStringList menu = AfxSystemMenuTexts(m_dlg.get());
        QCOMPARE(menu.mid(menu.size() - 3), (QStringList{"-", "&Check Header...", "&About vantor..."}));
        QVERIFY(menu.contains("&Size [grey]"));
        QVERIFY(menu.contains("Ma&ximize [grey]"));
        QVERIFY(menu.contains("Mi&nimize"));
        // Done last, since the earlier checks need the window in its normal state. The change may
        // arrive through the event loop, so the next line polls for it.
        m_dlg->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        QTRY_VERIFY(m_dlg->IsIconic());
    }

    // Nothing is loaded at start; commands are enabled.
    void startsEmpty() {
        for (int id : {1000, 1001, 1002, 1003, 1028, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039})
            QCOMPARE(m_dlg->GetDlgItemText(id), std::string());
        // The push buttons and, below, the toolbar commands are enabled even with no image loaded.
        for (int id : {1045, 1046, 1047, 1049, 2}) QVERIFY(W(id)->isEnabled());
        for (UINT cmd : {32780u, 32783u, 32785u, 32787u}) QVERIFY(AfxToolBarAction(&m_dlg->ToolBar(), cmd)->isEnabled());
    }
};

// Supplies main, which creates the application object and runs the private slots of one
// DialogTest. The .moc include after it is needed because a class with Q_OBJECT is declared in
// this source file, not in a header.
QTEST_MAIN(DialogTest)
#include "test_dialog.moc"
