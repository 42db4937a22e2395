#include "glyph.h"

#include <QImage>
#include <QPixmap>

namespace frame {

QIcon glyphIcon(const QString& resourcePath)
{
    QImage image(resourcePath);
    if (image.isNull()) {
        qWarning("glyph %s cannot be read", qPrintable(resourcePath));
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb background = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == background)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }

    QIcon icon;
    const int side = image.height();
    if (image.width() >= 2 * side) {
        icon.addPixmap(QPixmap::fromImage(image.copy(0, 0, side, side)), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(image.copy(side, 0, side, side)), QIcon::Disabled);
    } else {
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    }
    return icon;
}

}  // namespace frame
