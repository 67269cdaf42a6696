#include "ui/file_names.h"

#include <QFile>

namespace kalvor::ui {

std::string fileNameBytes(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // The encoded form keeps every byte of the path, UTF-8 or not.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

std::string commandLineBytes(int argc, char** argv, const QString& decoded)
{
    for (int i = argc - 1; i >= 1; --i)
        if (QFile::decodeName(argv[i]) == decoded)
            return argv[i];
    return QFile::encodeName(decoded).toStdString();
}

} // namespace kalvor::ui
