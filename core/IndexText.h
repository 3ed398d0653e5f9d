// The words of a track index's lines (.gdi and .cue): views into the index's text, read in
// one pass. A copy per word would make a long line cost the square of its length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace index_text {

using Text = std::string_view;

inline std::string Upper(Text text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

inline bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

inline Text Trim(Text s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Splits off the first whitespace-separated word of rest.
inline Text NextWord(Text& rest) {
    rest = Trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !IsSpace(rest[end])) ++end;
    const Text word = rest.substr(0, end);
    rest = rest.substr(end);
    return word;
}

// A decimal number of at most 12 digits, nothing else.
inline std::optional<std::int64_t> Number(Text word) {
    if (word.empty() || word.size() > 12) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The index's lines one after another, numbered from 1, without their line ends.
class CLines {
public:
    explicit CLines(Text text) : m_text(text) {
        // A byte-order mark is not part of the first line.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_text.remove_prefix(3);
    }

    bool Next(Text& line, int& number) {
        if (m_done) return false;
        std::size_t end = m_text.find('\n');
        if (end == Text::npos) {
            end = m_text.size();
            m_done = true;
        }
        line = m_text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        m_text.remove_prefix(m_done ? end : end + 1);
        number = ++m_number;
        return true;
    }

private:
    Text m_text;
    bool m_done = false;
    int m_number = 0;
};

// A file name as an index writes it: in double quotes (spaces allowed), or bare. A bare name
// followed by more words keeps all but the last, which the caller reads (offset or file type).
struct NamedRest {
    std::string name;
    Text after;  // what follows the name
    bool ok = false;
};

inline NamedRest SplitName(Text text) {
    NamedRest r;
    const Text t = Trim(text);
    if (t.empty()) return r;
    if (t[0] == '"') {
        const std::size_t close = t.find('"', 1);
        if (close == Text::npos || close == 1) return r;
        r.name = std::string(t.substr(1, close - 1));
        r.after = Trim(t.substr(close + 1));
        r.ok = true;
        return r;
    }
    std::size_t lastStart = t.size();
    while (lastStart > 0 && !IsSpace(t[lastStart - 1])) --lastStart;
    if (lastStart == 0) {
        r.name = std::string(t);
    } else {
        r.name = std::string(Trim(t.substr(0, lastStart)));
        r.after = t.substr(lastStart);
    }
    r.ok = !r.name.empty();
    return r;
}

}  // namespace index_text
