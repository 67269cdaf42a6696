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

QString storedFileName(const std::string& path)
{
    const QByteArray bytes = QByteArray::fromStdString(path);
    if (QFile::encodeName(QFile::decodeName(bytes)) == bytes)
        return QFile::decodeName(bytes);
    return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

std::string fileNameFromStored(const QString& stored)
{
    // Paths kept are absolute: one that starts with "file:" is a URL.
    if (stored.startsWith(QStringLiteral("file:")))
        return fileNameBytes(QUrl(stored, QUrl::StrictMode));
    return QFile::encodeName(stored).toStdString();
}

std::string commandLineBytes(int argc, char** argv, const QString& decoded)
{
    for (int i = argc - 1; i >= 1; --i)
        if (QFile::decodeName(argv[i]) == decoded)
            return argv[i];
    return QFile::encodeName(decoded).toStdString();
}

} // namespace kalvor::ui
