/*
 * Opens file dialogs through the editor's prompter and remembers where the user went. ask fills in
 * a start folder from dialogFolder when the request has none, calls the prompter's save or open,
 * and on a chosen path keeps its parent folder for data and export files. Configuration files keep
 * no folder, so by default they start in configDir.
 */
#include "app/file_dialogs.h"

#include <filesystem>

#include "app/editor_state.h"

namespace kalvor {

namespace {

std::string* lastFolder(EditorState& s, FileKind kind)
{
    switch (kind) {
    case FileKind::Data: return &s.lastDataFolder;
    case FileKind::Export: return &s.lastExportFolder;
    case FileKind::Configuration: break;
    }
    return nullptr;
}

std::optional<std::string> ask(EditorState& s, FileDialogRequest request, FileKind kind, bool save)
{
    // Without a prompter, the dialog acts as a Cancel.
    if (!s.prompter)
        return std::nullopt;
    if (request.startFolder.empty())
        request.startFolder = dialogFolder(s, kind, save);
    auto path = save ? s.prompter->saveFile(request) : s.prompter->openFile(request);
    if (path) {
        if (std::string* last = lastFolder(s, kind)) {
            const std::string folder = std::filesystem::path(*path).parent_path().string();
            // A bare file name has an empty parent, so the remembered folder stays as it was.
            if (!folder.empty())
                *last = folder;
        }
    }
    return path;
}

} // namespace

std::string dialogFolder(const EditorState& s, FileKind kind, bool save)
{
    std::string folder;
    switch (kind) {
    case FileKind::Data:
        folder = s.lastDataFolder;
        if (folder.empty())
            folder = save ? s.documentsFolder : s.demoSequencesFolder;
        break;
    case FileKind::Export: folder = s.lastExportFolder; break;
    case FileKind::Configuration: break;
    }
    // Any empty choice falls back to configDir, as for an export before any export folder was
    // chosen.
    return folder.empty() ? s.configDir : folder;
}

std::optional<std::string> askOpenPath(EditorState& s, FileDialogRequest request, FileKind kind)
{
    return ask(s, std::move(request), kind, false);
}

std::optional<std::string> askSavePath(EditorState& s, FileDialogRequest request, FileKind kind)
{
    return ask(s, std::move(request), kind, true);
}

} // namespace kalvor
