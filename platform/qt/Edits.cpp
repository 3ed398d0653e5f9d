// The edit controls: the single-line edit with its typing limit, and the multi-line edit that
// keeps the bytes behind its text.
#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>
#include <algorithm>

#include "Widgets.h"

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
    const bool shortcut =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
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
