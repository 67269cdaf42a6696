#pragma once
// File names cross between Qt's strings and the system as bytes. A name that
// is not UTF-8 (made on another system, or by a program in another locale)
// loses its bytes in a QString, and the file could never be opened again.
#include <QString>
#include <QUrl>

#include <string>

namespace kalvor::ui {

// A local file URL's path, with the bytes its percent-encoding carries
// (drops and file dialogs hand over URLs); empty for other URLs.
std::string fileNameBytes(const QUrl& url);

// How a path is kept among Qt's strings (Recent Files): as itself where it
// is UTF-8, else as a file URL whose percent-encoding holds its bytes.
QString storedFileName(const std::string& path);
std::string fileNameFromStored(const QString& stored);

// The argument of the command line that Qt decoded as `decoded`, with its
// own bytes; the decoded text encoded again when none matches.
std::string commandLineBytes(int argc, char** argv, const QString& decoded);

} // namespace kalvor::ui
