#pragma once
// What the notes box shows of the notes. Qt lays a paragraph out whole, and
// a document of many thousands of lines at once: a megabyte of notes in one
// line took minutes to show, in many short lines seconds, at every change.
// Notes longer than a person reads in the box are shown cut, the box is then
// read-only, and the notes themselves are kept and saved whole.
#include <QString>
#include <string>

namespace kalvor::ui {

inline constexpr qsizetype kLongestNotesLineShown = 2000;
inline constexpr qsizetype kMostNotesShown = 64 * 1024;

struct NotesShown {
    QString text; // LF line ends, as the box uses
    bool whole = true;
};

// The notes (CR LF line ends, as their files have them) as the box shows them.
NotesShown notesForBox(const std::string& notes);

} // namespace kalvor::ui
