#pragma once
// Asking for a file name through the prompter, starting where the user will
// look: configuration files in the configuration folder, data and export
// files in the folder last used for that kind. Before any data file was
// opened or saved, Open Data starts among the demo sequences and Save Data As
// in the user's documents; the configuration folder when those are unknown.
#include <optional>
#include <string>

#include "app/prompter.h"

namespace kalvor {

struct EditorState;

enum class FileKind { Data, Configuration, Export };

// The folder a dialog for this kind of file starts in.
std::string dialogFolder(const EditorState& s, FileKind kind, bool save);

// Nothing for Cancel. A chosen name makes its folder the one the next dialog
// of the same kind starts in.
std::optional<std::string> askOpenPath(EditorState& s, FileDialogRequest request, FileKind kind);
std::optional<std::string> askSavePath(EditorState& s, FileDialogRequest request, FileKind kind);

} // namespace kalvor
