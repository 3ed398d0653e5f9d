#include "Widgets.h"

#include <qdrawutil.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>

#include "QtBridge.h"

ControlInfo* AfxControlInfo(QWidget* widget) { return dynamic_cast<ControlInfo*>(widget); }

void AfxNotifyParent(QWidget* control, UINT code) {
    ControlInfo* info = AfxControlInfo(control);
    if (!info || !info->notify) return;
    info->notify->WindowProc(WM_COMMAND, MAKEWPARAM(UINT(info->id), code),
                             LPARAM(AfxHandle(control)));
}

// ---- Dialog -------------------------------------------------------------------------------

VDialog::VDialog(CWnd* owner, QWidget* parent) : QDialog(parent) {
    kind = ControlKind::Dialog;
    notify = owner;
    bound = owner;
    // Alt+Space opens the window menu, as on the desktop this program comes from.
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(shortcut, &QShortcut::activated, this, [this] {
        QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(0, 0), mapToGlobal(QPoint(0, 0)));
        contextMenuEvent(&e);
    });
}

void VDialog::reject() {
    // Escape: the cancel command, as the dialog's message table routes it.
    if (notify) notify->WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
}

void VDialog::accept() {
    if (notify) notify->WindowProc(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
}

void VDialog::ActivateDefault() {
    for (QPushButton* pb : findChildren<QPushButton*>()) {
        if (pb->isDefault() && pb->isVisible()) {
            if (pb->isEnabled()) pb->click();
            return;
        }
    }
}

void AfxCentreOverOwner(QWidget* window) {
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible()) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    window->move(frame.topLeft());
}

void VDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt places a dialog by a guessed frame (10 x 40 px where the window system reports none);
    // now that the size is final, centre it over its owner.
    AfxCentreOverOwner(this);
}

void VMessageBox::showEvent(QShowEvent* event) {
    // The box takes its final size in its own show event; centre after it.
    QMessageBox::showEvent(event);
    AfxCentreOverOwner(this);
}

void VDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (notify) notify->WindowProc(WM_PAINT, 0, 0);
}

void VDialog::closeEvent(QCloseEvent* event) {
    // The close box is the system command Close; whether the window goes is the table's call.
    event->ignore();
    if (notify) notify->WindowProc(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void VDialog::contextMenuEvent(QContextMenuEvent* event) {
    if (!systemMenu) return;
    QMenu menu(this);
    for (const CMenu::Item& item : systemMenu->m_items) {
        if (item.flags & MF_SEPARATOR) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromLatin1(item.text.c_str()));
        action->setEnabled(!(item.flags & MF_GRAYED));
        action->setData(item.id);
    }
    // An entry counts when it is triggered, however that happens: a click, a key, or an
    // assistive tool's "Press" (which triggers the entry without ending the menu's run).
    // The command runs once the menu has closed, as a chosen menu command does.
    QAction* chosen = nullptr;
    connect(&menu, &QMenu::triggered, &menu, [&menu, &chosen](QAction* action) {
        if (chosen) return;
        chosen = action;
        menu.close();
    });
    menu.exec(event->globalPos());
    if (chosen && notify) notify->WindowProc(WM_SYSCOMMAND, chosen->data().toUInt(), 0);
}

void VDialog::keyPressEvent(QKeyEvent* event) {
    QDialog::keyPressEvent(event);
}

// ---- Static text and pictures ---------------------------------------------------------------

VLabel::VLabel(ControlKind k, QWidget* parent) : QLabel(parent) {
    kind = k;
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void VLabel::paintEvent(QPaintEvent* event) {
    if (!bound) {
        QLabel::paintEvent(event);
        return;
    }
    // A bound static asks its object for colours, as the reflected control-colour message does.
    QPainter painter(this);
    CDC dc;
    dc.m_painter = &painter;
    dc.m_hFont = nullptr;  // the control's own font until a handler selects one
    dc.m_crText = GetSysColor(COLOR_WINDOWTEXT);
    dc.m_nBkMode = OPAQUE;
    LRESULT brush = 0;
    if (!bound->OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, WPARAM(&dc), CTLCOLOR_STATIC, &brush) ||
        !brush) {
        painter.end();
        QLabel::paintEvent(event);
        return;
    }
    extern QColor AfxBrushColor(HBRUSH);
    extern QFont AfxFontOf(HFONT, const QFont&);
    painter.fillRect(rect(), AfxBrushColor(reinterpret_cast<HBRUSH>(brush)));
    painter.setFont(AfxFontOf(dc.m_hFont, font()));
    const COLORREF c = dc.m_crText;
    painter.setPen(QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))));
    if (dc.m_nBkMode == OPAQUE) painter.setBackgroundMode(Qt::OpaqueMode);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
}

// ---- Edits -----------------------------------------------------------------------------------

namespace {
// Typing may not make the text longer than the limit; text set by the program may already be
// longer, and may then still be shortened. What would overflow is cut from the end of what was
// inserted, so a long paste keeps as much as fits, as edit controls do.
class LimitValidator : public QValidator {
public:
    explicit LimitValidator(VEdit* edit) : QValidator(edit), m_edit(edit) {}
    State validate(QString& input, int& pos) const override {
        const int room = std::max(m_edit->limit, int(m_edit->accepted.size()));
        if (m_edit->limit <= 0 || input.size() <= room) return Acceptable;
        // The inserted text ends at the cursor; the excess lies within it.
        const int excess = int(input.size()) - room;
        if (pos < excess) return Invalid;
        QString cut = input;
        cut.remove(pos - excess, excess);
        // Nothing of the insertion fits: refuse it, which keeps the undo history.
        if (cut == m_edit->accepted) return Invalid;
        input = cut;
        pos -= excess;
        return Acceptable;
    }

private:
    VEdit* m_edit;
};
}  // namespace

VEdit::VEdit(QWidget* parent) : QLineEdit(parent) {
    kind = ControlKind::Edit;
    setValidator(new LimitValidator(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        accepted = t;
        if (!programSet) AfxNotifyParent(this, EN_CHANGE);
    });
}

void VEdit::SetTextFromProgram(const QString& text) {
    // Known before the set validates it, so a long text counts as valid and stays whole.
    accepted = text;
    programSet = true;
    setText(text);
    programSet = false;
    // The change notification comes every time, changed or not, before the set returns.
    AfxNotifyParent(this, EN_CHANGE);
}

namespace {
bool IsLineBreak(QChar c) {
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}
// The document's own characters, line breaks as paragraph separators.
QString DocumentChars(const QPlainTextEdit* edit) {
    return edit->document()->toRawText();
}
}  // namespace

VMultiEdit::VMultiEdit(QWidget* parent) : QPlainTextEdit(parent) {
    kind = ControlKind::MultiEdit;
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                m_change =
                    m_change.position == -1 ? Change{position, removed, added} : Change{-2, 0, 0};
            });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (programSet) return;
        Follow();
        AfxNotifyParent(this, EN_CHANGE);
    });
}

void VMultiEdit::SetTextFromProgram(const QString& text) {
    // Each stored line separator (CR LF, CR or LF) is one line break of the document.
    std::vector<QString> pieces;
    QString display;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            pieces.push_back(QStringLiteral("\r\n"));
            display += QLatin1Char('\n');
            ++i;
        } else {
            pieces.push_back(QString(c));
            display += IsLineBreak(c) ? QChar(QLatin1Char('\n')) : c;
        }
    }
    programSet = true;
    setPlainText(display);
    programSet = false;
    m_shown = DocumentChars(this);
    m_change = Change{};
    if (qsizetype(pieces.size()) == m_shown.size()) {
        m_pieces = std::move(pieces);
    } else {
        // Not one document character per stored piece: keep what the document shows.
        m_pieces.clear();
        for (QChar c : m_shown)
            m_pieces.push_back(IsLineBreak(c) ? QStringLiteral("\r\n") : QString(c));
    }
    AfxNotifyParent(this, EN_CHANGE);
}

QString VMultiEdit::Text() const {
    QString text;
    for (const QString& piece : m_pieces) text += piece;
    return text;
}

int VMultiEdit::StoredLength(int from, int to) const {
    int n = 0;
    for (int i = std::max(0, from); i < to && std::size_t(i) < m_pieces.size(); ++i)
        n += int(m_pieces[std::size_t(i)].size());
    return n;
}

void VMultiEdit::Follow() {
    const QString now = DocumentChars(this);
    const int before = int(m_shown.size());
    const int after = int(now.size());
    // The document says where it changed; trust it when the texts agree with it, else find the
    // changed stretch between the common start and the common end.
    int position = m_change.position;
    int removed = m_change.removed;
    int added = m_change.added;
    const bool consistent =
        position >= 0 && position + removed <= before && position + added <= after &&
        before - removed == after - added &&
        QStringView(m_shown).left(position) == QStringView(now).left(position) &&
        QStringView(m_shown).mid(position + removed) == QStringView(now).mid(position + added);
    if (!consistent) {
        position = 0;
        while (position < before && position < after && m_shown[position] == now[position])
            ++position;
        int tail = 0;
        while (tail < before - position && tail < after - position &&
               m_shown[before - 1 - tail] == now[after - 1 - tail])
            ++tail;
        removed = before - position - tail;
        added = after - position - tail;
    }
    m_pieces.erase(m_pieces.begin() + position, m_pieces.begin() + position + removed);
    std::vector<QString> inserted;
    for (int i = position; i < position + added; ++i)
        inserted.push_back(IsLineBreak(now[i]) ? QStringLiteral("\r\n") : QString(now[i]));
    m_pieces.insert(m_pieces.begin() + position, inserted.begin(), inserted.end());
    m_shown = now;
    m_change = Change{};
}

void VMultiEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ControlModifier)) {
        // Enter belongs to the dialog's default button; Ctrl+Enter starts a new line.
        if (auto* dlg = dynamic_cast<VDialog*>(window())) dlg->ActivateDefault();
        return;
    }
    QString typed = enter ? QStringLiteral("\n") : event->text();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool inserts = !typed.isEmpty() && (enter || (typed.at(0).isPrint() && !shortcut));
    if (inserts && limit > 0) {
        // Counted in stored characters: a line break is stored as CR LF.
        const QTextCursor cursor = textCursor();
        const int length = StoredLength(0, int(m_pieces.size()));
        const int selected = StoredLength(cursor.selectionStart(), cursor.selectionEnd());
        const int after = length - selected + (enter ? 2 : int(typed.size()));
        if (after > limit && after > length) return;
    }
    if (enter) {
        textCursor().insertText(typed);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void VMultiEdit::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText() || limit <= 0) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // As much of the paste as fits, a line break (CR LF, CR or LF) counting as the CR LF it
    // will be stored as.
    const QString text = source->text();
    const QTextCursor cursor = textCursor();
    const int length = StoredLength(0, int(m_pieces.size()));
    const int selected = StoredLength(cursor.selectionStart(), cursor.selectionEnd());
    int room = std::max(0, limit - (length - selected));
    qsizetype end = 0;
    while (end < text.size()) {
        const bool crlf = text[end] == QLatin1Char('\r') && end + 1 < text.size() &&
                          text[end + 1] == QLatin1Char('\n');
        const int cost = IsLineBreak(text[end]) ? 2 : 1;
        if (cost > room) break;
        room -= cost;
        end += crlf ? 2 : 1;
    }
    textCursor().insertText(text.left(end));
}

// ---- Buttons ----------------------------------------------------------------------------------

VPushButton::VPushButton(QWidget* parent) : QPushButton(parent) {
    kind = ControlKind::PushButton;
    connect(this, &QPushButton::clicked, this, [this] { AfxNotifyParent(this, BN_CLICKED); });
}

VCheckBox::VCheckBox(QWidget* parent) : QCheckBox(parent) {
    kind = ControlKind::CheckBox;
    // A toggle the program did not cause is the user's click, whether it came from the mouse,
    // the keyboard or assistive technology (which toggles without a click signal). The box
    // already shows its new state.
    connect(this, &QCheckBox::toggled, this, [this] {
        if (!programSet) AfxNotifyParent(this, BN_CLICKED);
    });
}

VGroupBox::VGroupBox(QWidget* parent) : QGroupBox(parent) {
    kind = ControlKind::GroupBox;
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

int VGroupBox::FrameTop() const {
    return QFontMetrics(font()).height() / 2;
}

void VGroupBox::paintEvent(QPaintEvent*) {
    // As desktop group boxes draw it: the frame's top line runs through the middle of the
    // title, which stands on the line. The template places the controls inside for that; a
    // title above the frame would push the line down through them.
    // An etched frame of its own: styles put their group frame below a title line.
    QPainter painter(this);
    qDrawShadeRect(&painter, rect().adjusted(0, FrameTop(), 0, 0), palette(), true, 1, 0);
    if (title().isEmpty()) return;
    const QFontMetrics metrics(font());
    const int gap = metrics.horizontalAdvance(QLatin1Char(' ')) / 2 + 1;
    const int left = metrics.averageCharWidth();
    const QRect text(left + gap, 0, metrics.horizontalAdvance(title()), metrics.height());
    painter.fillRect(text.adjusted(-gap, 0, gap, 0), palette().color(backgroundRole()));
    style()->drawItemText(&painter, text, Qt::AlignLeft | Qt::AlignTop | Qt::TextHideMnemonic,
                          palette(), isEnabled(), title(), QPalette::WindowText);
}

// ---- Toolbar ------------------------------------------------------------------------------------

VToolBar::VToolBar(QWidget* parent) : QToolBar(parent) {
    kind = ControlKind::ToolBar;
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::NoFocus);
}

QString VToolBar::ToolTipFor(UINT command) {
    if (!notify) return {};
    TOOLTIPTEXTW ttt{};
    ttt.hdr.hwndFrom = nullptr;  // the tooltip control, identifier 0
    ttt.hdr.idFrom = command;
    ttt.hdr.code = TTN_NEEDTEXTW;
    LRESULT result = 0;
    if (!notify->OnWndMsg(WM_NOTIFY, 0, LPARAM(&ttt), &result)) return {};
    if (ttt.lpszText) return QString::fromWCharArray(ttt.lpszText);
    ttt.szText[79] = 0;
    return QString::fromWCharArray(ttt.szText);
}

bool VToolBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QToolBar::eventFilter(watched, event);
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button || !button->defaultAction() || !(barStyle & CBRS_TOOLTIPS)) return true;
    const QString text = ToolTipFor(button->defaultAction()->data().toUInt());
    auto* help = static_cast<QHelpEvent*>(event);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, button);
    return true;
}

// ---- Control messages -------------------------------------------------------------------------

LRESULT AfxControlProc(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlInfo* info = AfxControlInfo(widget);
    if (!info) return 0;
    switch (message) {
        case WM_SETTEXT: {
            const QString text = QString::fromLatin1(reinterpret_cast<const char*>(lParam));
            switch (info->kind) {
                case ControlKind::Edit: static_cast<VEdit*>(widget)->SetTextFromProgram(text); break;
                case ControlKind::MultiEdit:
                    static_cast<VMultiEdit*>(widget)->SetTextFromProgram(text);
                    break;
                case ControlKind::Static: {
                    auto* label = static_cast<VLabel*>(widget);
                    label->setText(text);
                    label->setAccessibleName(text);
                    break;
                }
                case ControlKind::PushButton:
                case ControlKind::CheckBox: static_cast<QAbstractButton*>(widget)->setText(text); break;
                case ControlKind::GroupBox: static_cast<QGroupBox*>(widget)->setTitle(text); break;
                case ControlKind::Dialog: widget->setWindowTitle(text); break;
                default: break;
            }
            return TRUE;
        }
        case EM_LIMITTEXT:
            if (info->kind == ControlKind::Edit) static_cast<VEdit*>(widget)->limit = int(wParam);
            if (info->kind == ControlKind::MultiEdit) static_cast<VMultiEdit*>(widget)->limit = int(wParam);
            return 0;
        case EM_SETREADONLY:
            if (info->kind == ControlKind::Edit) static_cast<VEdit*>(widget)->setReadOnly(wParam != 0);
            if (info->kind == ControlKind::MultiEdit)
                static_cast<VMultiEdit*>(widget)->setReadOnly(wParam != 0);
            return TRUE;
        case BM_SETCHECK:
            if (info->kind == ControlKind::CheckBox) {
                auto* box = static_cast<VCheckBox*>(widget);
                box->programSet = true;
                box->setChecked(wParam == BST_CHECKED);
                box->programSet = false;
            }
            return 0;
        case BM_GETCHECK:
            if (info->kind == ControlKind::CheckBox)
                return static_cast<QCheckBox*>(widget)->isChecked() ? BST_CHECKED : BST_UNCHECKED;
            return 0;
        case TB_ENABLEBUTTON:
        case TB_ISBUTTONENABLED:
            if (info->kind == ControlKind::ToolBar) {
                QAction* action = AfxToolBarAction(CWnd::FromHandle(AfxHandle(widget)), UINT(wParam));
                if (!action) {
                    // Also reachable through a toolbar that has no bound object.
                    for (QAction* a : static_cast<QToolBar*>(widget)->actions())
                        if (a->data().toUInt() == UINT(wParam)) action = a;
                }
                if (!action) return FALSE;
                if (message == TB_ISBUTTONENABLED) return action->isEnabled();
                action->setEnabled(LOWORD(WPARAM(lParam)) != 0);
                return TRUE;
            }
            return FALSE;
        default: return 0;
    }
}
