#include "ui/notes_box.h"

#include <algorithm>

#include "ui/plain_text.h"

namespace kalvor::ui {

NotesShown notesForBox(const std::string& notes)
{
    NotesShown shown;
    // Only the first part is converted at all: the rest is never shown.
    const std::size_t looked = std::min<std::size_t>(notes.size(), 4 * kMostNotesShown);
    QString t = fromCore(notes.substr(0, looked));
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.whole = looked == notes.size() && t.size() <= kMostNotesShown;
    QString out;
    out.reserve(std::min(t.size(), kMostNotesShown) + 1);
    qsizetype lineLength = 0;
    for (const QChar c : t) {
        if (out.size() >= kMostNotesShown) {
            shown.whole = false;
            break;
        }
        if (c == QLatin1Char('\n')) {
            lineLength = 0;
        } else if (++lineLength > kLongestNotesLineShown) {
            shown.whole = false;
            continue; // the rest of this line is not shown
        }
        out += c;
    }
    shown.text = out;
    return shown;
}

} // namespace kalvor::ui
