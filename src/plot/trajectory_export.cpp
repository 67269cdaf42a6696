/*
 * Renders the trajectory plot as SVG or PNG, chosen by the file name's extension, into a memory
 * buffer, then hands the bytes to writeFileAtomically. savePicture checks the size and draws
 * through drawSvg or drawPng, both of which call paintTrajectories over the whole picture. It
 * turns each failure into a message in *error when error is given. The QString overload only
 * converts the name to its local file-name bytes.
 */
#include "plot/trajectory_export.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include "storage/atomic_file.h"

namespace kalvor::plot {

bool isSvgName(const QString& path)
{
    return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

namespace {

bool drawSvg(QBuffer& out, const QSize& size, const Trajectory& t, const PlotState& st)
{
    const QRectF whole(QPointF(0, 0), QSizeF(size));
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(size);
    svg.setViewBox(whole);
    svg.setTitle(QStringLiteral("Trajectories"));
    QPainter p;
    if (!p.begin(&svg))
        return false;
    paintTrajectories(p, whole, t, st);
    return p.end();
}

bool drawPng(QBuffer& out, const QSize& size, const Trajectory& t, const PlotState& st)
{
    QImage image(size, QImage::Format_RGB32);
    // A null image means the pixels could not be allocated, for example for a very large size.
    if (image.isNull())
        return false;
    {
        // The painter must end before the image is saved, so it lives in its own block.
        QPainter p(&image);
        paintTrajectories(p, QRectF(QPointF(0, 0), QSizeF(size)), t, st);
    }
    return image.save(&out, "PNG");
}

} // namespace

bool savePicture(const std::string& path, const QSize& size, const Trajectory& t, const PlotState& st, QString* error)
{
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The name is decoded only for messages and the .svg test; the write itself uses the raw
    // bytes.
    const QString shownPath = QFile::decodeName(QByteArray::fromStdString(path));
    // Each side must lie between 50 and 20000 pixels, so 40 by 800 fails here.
    if (size.width() < 50 || size.height() < 50 || size.width() > 20000 || size.height() > 20000)
        return failed(QStringLiteral("the size must be between 50 and 20000 pixels"));
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    const bool drawn = isSvgName(shownPath) ? drawSvg(out, size, t, st) : drawPng(out, size, t, st);
    if (!drawn)
        return failed(QStringLiteral("cannot draw the picture for ") + shownPath);
    std::string why;
    if (!writeFileAtomically(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &why))
        return failed(QStringLiteral("cannot write ") + shownPath + QStringLiteral(": ") + QString::fromStdString(why));
    return true;
}

bool savePicture(const QString& path, const QSize& size, const Trajectory& t, const PlotState& st, QString* error)
{
    return savePicture(QFile::encodeName(path).toStdString(), size, t, st, error);
}

} // namespace kalvor::plot
