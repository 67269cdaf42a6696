#pragma once
// Folders of the user's desktop that the file dialogs start in.
#include <string>
#include <vector>

namespace kalvor {

// The user's documents folder: XDG_DOCUMENTS_DIR from the environment, else
// from user-dirs.dirs in the user's configuration folder, when that folder
// exists; else the home folder.
std::string documentsFolder();

// The first of these that is a folder; empty when none is.
std::string firstExistingFolder(const std::vector<std::string>& candidates);

} // namespace kalvor
