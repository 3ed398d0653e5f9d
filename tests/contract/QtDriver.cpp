// The contract suite's driver on the Qt backend: real key and mouse events through QTest on the
// widgets behind the controls.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include "Driver.h"
#include "QtBridge.h"

namespace {

// One byte comes out for each Latin-1 character. Text beyond Latin-1 does not survive the
// conversion, so callers compare Latin-1 strings only. The explicit size keeps an embedded zero
// byte from cutting the string short.
std::string Latin1Of(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The calls find the widget behind a control identifier or toolbar command and then send it Qt
// events or read its state. Message boxes take another path: a repeating timer looks for them
// while any event loop of the dialog's thread runs, answers them with m_answer and records them in
// m_boxes. ArmMessageBoxAnswer starts that timer and TakeMessageBoxTexts stops it.
class QtDriver : public PlatformDriver {
public:
    // QApplication keeps the reference to argc, so argc and argv must outlive this driver. The
    // lambda's captured this stays valid because the timer is a member and its connection ends
    // with it.
    QtDriver(int& argc, char** argv) : m_app(argc, argv) {
        QObject::connect(&m_boxTimer, &QTimer::timeout, [this] { AnswerBoxes(); });
    }

    // Waits with the event loop running, so timers fire meanwhile, the message box timer included.
    void Process(int ms) override { QTest::qWait(ms); }

    bool Type(CWnd& dlg, int id, const std::string& latin1) override {
        QWidget* w = Focus(dlg, id);
        if (!w) return false;
        for (char c : latin1) {
            // The key of the character's capital, where Latin-1 has one, and the character as
            // its text, as a keyboard layout gives them.
            const QChar ch{uchar(c)};
            // For 'a' (0x61) the capital is 0x41, which is Qt::Key_A. For 0xFF the capital is
            // U+0178, outside Latin-1, so the key stays 0xFF. Digits have no capital and keep
            // their own code.
            const char16_t upper = ch.toUpper().unicode();
            const auto key = Qt::Key(upper <= 0xFF ? upper : ch.unicode());
            // Click sends a press and a release. The text is the character as given, so 'a'
            // arrives as a lower-case letter although its key is that of 'A'.
            QTest::sendKeyEvent(QTest::Click, w, key, QString(ch), Qt::NoModifier);
        }
        return true;
    }

    bool Key(CWnd& dlg, int id, KeyName key) override {
        QWidget* w = Focus(dlg, id);
        if (!w) return false;
        switch (key) {
            case KeyName::Enter:
                QTest::keyClick(w, Qt::Key_Return);
                break;
            case KeyName::CtrlEnter:
                QTest::keyClick(w, Qt::Key_Return, Qt::ControlModifier);
                break;
            case KeyName::Escape:
                QTest::keyClick(w, Qt::Key_Escape);
                break;
            case KeyName::Backspace:
                QTest::keyClick(w, Qt::Key_Backspace);
                break;
            case KeyName::Space:
                QTest::keyClick(w, Qt::Key_Space);
                break;
            case KeyName::End:
                QTest::keyClick(w, Qt::Key_End);
                break;
            case KeyName::Tab:
                QTest::keyClick(w, Qt::Key_Tab);
                break;
        }
        return true;
    }

    bool Click(CWnd& dlg, int id) override {
        // The cast gives null both for an unknown identifier and for a control that is no button,
        // so either returns false.
        auto* button = qobject_cast<QAbstractButton*>(AfxDlgItemWidget(&dlg, id));
        if (!button) return false;
        // A check box takes clicks on its box and label; its box sits at the left.
        const QPoint at = qobject_cast<QCheckBox*>(button) ? QPoint(6, button->height() / 2)
                                                           : button->rect().center();
        // True only means that the button was found and the click sent: a disabled button ignores
        // it, and the result is still true.
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
        return true;
    }

    bool ClickToolBar(CWnd& toolbar, UINT command) override {
        QWidget* button = ToolButton(toolbar, command);
        if (!button) return false;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return true;
    }

    std::string Text(CWnd& dlg, int id) override {
        // An unknown identifier gives a null widget, which fails every cast below and ends in the
        // empty string.
        QWidget* w = AfxDlgItemWidget(&dlg, id);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return Latin1Of(edit->text());
        if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
            // The document's own characters (toPlainText would turn a no-break space into a
            // space), its line breaks as an edit control gives them.
            QString text;
            for (QChar c : edit->document()->toRawText()) {
                // The raw text separates paragraphs with U+2029 and lines with U+2028, neither of
                // which exists in Latin-1, so they have to be replaced before the conversion. Two
                // paragraphs "one" and "two" come out as "one\r\ntwo".
                const bool lineBreak = c == QChar::ParagraphSeparator ||
                                       c == QChar::LineSeparator || c == QLatin1Char('\n');
                if (lineBreak)
                    text += QStringLiteral("\r\n");
                else
                    text += c;
            }
            return Latin1Of(text);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return Latin1Of(button->text());
        if (auto* label = qobject_cast<QLabel*>(w)) return Latin1Of(label->text());
        if (auto* group = qobject_cast<QGroupBox*>(w)) return Latin1Of(group->title());
        return {};
    }

    std::vector<std::string> StaticTexts(CWnd& dlg) override {
        std::vector<std::string> texts;
        if (!dlg.m_hWnd) return texts;
        // Only labels placed directly on the dialog count; those nested inside another child
        // widget are left out.
        for (QLabel* label :
             AfxWidget(dlg.m_hWnd)->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            texts.push_back(Latin1Of(label->text()));
        return texts;
    }

    int FocusedId(CWnd& dlg) override {
        // The window's own focusWidget is asked, not the application's, because it also names the
        // child that will get the focus once the window is active.
        QWidget* focus = dlg.m_hWnd ? AfxWidget(dlg.m_hWnd)->focusWidget() : nullptr;
        CWnd* control = focus ? CWnd::FromHandle(AfxHandle(focus)) : nullptr;
        return control ? control->GetDlgCtrlID() : 0;
    }

    bool Checked(CWnd& dlg, int id) override {
        auto* box = qobject_cast<QCheckBox*>(AfxDlgItemWidget(&dlg, id));
        // False also stands for an identifier that is unknown or belongs to something other than a
        // check box.
        return box && box->isChecked();
    }

    bool Enabled(CWnd& dlg, int id) override {
        QWidget* w = AfxDlgItemWidget(&dlg, id);
        return w && w->isEnabled();
    }

    bool Visible(CWnd& dlg, int id) override {
        QWidget* w = AfxDlgItemWidget(&dlg, id);
        // Qt calls a widget visible only when its ancestors are shown too, so every control of a
        // hidden dialog reads as not visible.
        return w && w->isVisible();
    }

    std::string Title(CWnd& dlg) override {
        return dlg.m_hWnd ? Latin1Of(AfxWidget(dlg.m_hWnd)->windowTitle()) : std::string();
    }

    bool DropFiles(CWnd& dlg, const std::vector<std::string>& paths) override {
        if (!dlg.m_hWnd) return false;
        QWidget* window = AfxWidget(dlg.m_hWnd);
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QFile::decodeName(p.c_str())));
        data.setUrls(urls);
        // What a drag from a file manager brings: enter, a move, then the drop, each at the
        // window's centre. A drag the window does not accept is never dropped.
        const QPoint at = window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The accepted flag is cleared before each of the three events, so that isAccepted
        // afterwards reports what the handling of the event decided and not a value it started
        // with.
        enter.ignore();
        QApplication::sendEvent(window, &enter);
        if (!enter.isAccepted()) return false;
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        move.ignore();
        QApplication::sendEvent(window, &move);
        if (!move.isAccepted()) return false;
        // No button is held any more here, as letting go of it is what makes the drop.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        drop.ignore();
        QApplication::sendEvent(window, &drop);
        return drop.isAccepted();
    }

    std::string ToolTip(CWnd& toolbar, UINT command) override {
        QWidget* button = ToolButton(toolbar, command);
        if (!button) return {};
        // Hovering: the button gets the tooltip event, and what comes up is the tooltip. A tip
        // still up from before goes first (it fades out rather than going at once).
        QToolTip::hideText();
        // Waits at most about two seconds (200 rounds of 10 ms) for the old tip to go.
        for (int i = 0; i < 200 && QToolTip::isVisible(); ++i) QTest::qWait(10);
        const QPoint at = button->rect().center();
        QHelpEvent hover(QEvent::ToolTip, at, button->mapToGlobal(at));
        QApplication::sendEvent(button, &hover);
        // The tooltip is shared by the whole application, so its text counts only while one is
        // visible.
        const std::string text = QToolTip::isVisible() ? Latin1Of(QToolTip::text()) : std::string();
        QToolTip::hideText();
        return text;
    }

    std::vector<std::string> SystemMenuTexts(CWnd& dlg) override {
        std::vector<std::string> texts;
        // The system menu is reached through CDialog; any other window gives an empty list.
        auto* dialog = dynamic_cast<CDialog*>(&dlg);
        CMenu* menu = dialog ? dialog->GetSystemMenu(FALSE) : nullptr;
        if (!menu) return texts;
        // The window menu is built from these entries each time it opens.
        for (const CMenu::Item& item : menu->m_items)
            texts.push_back((item.flags & MF_SEPARATOR) ? std::string("-") : item.text);
        return texts;
    }

    bool ChooseSystemMenuEntry(CWnd& dlg, const std::string& text) override {
        return AfxChooseSystemMenuEntry(&dlg,
                                        QString::fromLatin1(text.data(), qsizetype(text.size())));
    }

    void ArmMessageBoxAnswer(int answer) override {
        m_answer = answer;
        // Boxes recorded but not yet taken are dropped here, so a caller that wants them takes
        // them before arming again, as the fixture's Boxes() does.
        m_boxes.clear();
        m_boxTimer.start(10);
    }

    std::vector<MessageBoxSeen> TakeMessageBoxTexts() override {
        m_boxTimer.stop();
        std::vector<MessageBoxSeen> seen;
        // The swap leaves m_boxes empty, so a second call without arming in between returns
        // nothing.
        seen.swap(m_boxes);
        return seen;
    }

private:
    static QWidget* ToolButton(CWnd& toolbar, UINT command) {
        QAction* action = AfxToolBarAction(&toolbar, command);
        auto* bar = toolbar.m_hWnd ? qobject_cast<QToolBar*>(AfxWidget(toolbar.m_hWnd)) : nullptr;
        // Null when the command has no action, the toolbar has no window, or the action has no
        // widget on this bar.
        return action && bar ? bar->widgetForAction(action) : nullptr;
    }

    QWidget* Focus(CWnd& dlg, int id) {
        QWidget* w = AfxDlgItemWidget(&dlg, id);
        if (!w) return nullptr;
        // Keyboard focus takes effect only in the active window, so the window is activated along
        // with setting the focus.
        w->window()->activateWindow();
        w->setFocus();
        return w;
    }

    // Runs on the dialog's thread, also inside a box's own modal loop. A box that a worker
    // built itself (a fault: Qt lets it happen) is a top-level window too, so it is found,
    // marked and closed rather than left to hang the worker.
    void AnswerBoxes() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            // A box that was answered but not yet destroyed is hidden; skipping it keeps it from
            // being recorded twice.
            if (!box || !box->isVisible()) continue;
            std::vector<std::string> labels;
            const QMessageBox::StandardButton kinds[] = {QMessageBox::Ok, QMessageBox::Yes,
                                                         QMessageBox::No, QMessageBox::Cancel};
            for (QMessageBox::StandardButton kind : kinds)
                if (QAbstractButton* b = box->button(kind)) labels.push_back(Latin1Of(b->text()));
            // Recorded before the click below, which closes the box and lets its caller go on.
            m_boxes.push_back({Latin1Of(box->windowTitle()), Latin1Of(box->text()),
                               box->thread() == QThread::currentThread(), labels});
            const QMessageBox::StandardButton wanted = m_answer == IDCANCEL ? QMessageBox::Cancel
                                                       : m_answer == IDYES  ? QMessageBox::Yes
                                                       : m_answer == IDNO   ? QMessageBox::No
                                                                            : QMessageBox::Ok;
            // With IDYES armed, a box with only OK gets its OK clicked, while a Yes/No box gets
            // Yes. With IDOK armed, a Yes/No box has neither the wanted button nor an OK, so it
            // falls through to accept().
            if (!box->button(wanted) && box->button(QMessageBox::Ok)) {
                box->button(QMessageBox::Ok)->click();
            } else if (QAbstractButton* button = box->button(wanted)) {
                button->click();
            } else if (m_answer == IDCANCEL) {
                box->reject();
            } else {
                box->accept();
            }
        }
    }

    // Declared first, so that the application exists before the timer is built and is destroyed
    // after it.
    QApplication m_app;
    QTimer m_boxTimer;
    int m_answer = IDOK;
    std::vector<MessageBoxSeen> m_boxes;
};

}  // namespace

// The returned driver owns the QApplication, so it has to outlive every window the tests create.
std::unique_ptr<PlatformDriver> MakePlatformDriver(int& argc, char** argv) {
    return std::make_unique<QtDriver>(argc, argv);
}
