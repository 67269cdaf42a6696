#include "plot/trajectory_export.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace kalvor::plot {

bool isSvgName(const QString& path)
{
    return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

bool savePicture(const QString& path, const QSize& size, const Trajectory& t, const PlotState& st, QString* error)
{
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (size.width() < 50 || size.height() < 50 || size.width() > 20000 || size.height() > 20000)
        return failed(QStringLiteral("the size must be between 50 and 20000 pixels"));
    const QRectF whole(QPointF(0, 0), QSizeF(size));
    if (isSvgName(path)) {
        // Written next to the file and renamed, so a failure leaves no half picture.
        const QString temp = path + QStringLiteral(".part");
        {
            QSvgGenerator svg;
            svg.setFileName(temp);
            svg.setSize(size);
            svg.setViewBox(whole);
            svg.setTitle(QStringLiteral("Trajectories"));
            QPainter p;
            if (!p.begin(&svg))
                return failed(QStringLiteral("cannot write ") + path);
            paintTrajectories(p, whole, t, st);
            p.end();
        }
        if (!QFile::exists(temp))
            return failed(QStringLiteral("cannot write ") + path);
        QFile::remove(path);
        if (!QFile::rename(temp, path)) {
            QFile::remove(temp);
            return failed(QStringLiteral("cannot write ") + path);
        }
        return true;
    }
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter p(&image);
        paintTrajectories(p, whole, t, st);
    }
    if (!image.save(path, "PNG"))
        return failed(QStringLiteral("cannot write ") + path);
    return true;
}

} // namespace kalvor::plot
