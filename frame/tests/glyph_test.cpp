#include "glyph.h"

#include "frame_testing.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

const QColor Olive(128, 128, 0);
const QColor Red(255, 0, 0);
const QColor Grey(128, 128, 128);

// A glyph bitmap of `images` square images on an olive background, each with
// a square of its own colour in the middle.
QString writeGlyph(const QTemporaryDir& dir, const QList<QColor>& images, int side = 16)
{
    QImage image(side * static_cast<int>(images.size()), side, QImage::Format_RGB32);
    image.fill(Olive);
    QPainter painter(&image);
    for (int i = 0; i < images.size(); ++i)
        painter.fillRect(i * side + 4, 4, side - 8, side - 8, images[i]);
    painter.end();
    QString path = dir.filePath(QStringLiteral("glyph.bmp"));
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}

QImage imageOf(const QIcon& icon, QIcon::Mode mode, int side = 16)
{
    return icon.pixmap(QSize(side, side), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

class GlyphIcon : public frame::testing::WindowTest {
protected:
    QTemporaryDir dir;
};

TEST_F(GlyphIcon, SplitsNormalAndDisabledImagesAndClearsTheBackground)
{
    const QIcon icon = frame::glyphIcon(writeGlyph(dir, {Red, Grey}));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().value(0), QSize(16, 16));

    const QImage normal = imageOf(icon, QIcon::Normal);
    EXPECT_EQ(normal.pixelColor(8, 8), Red);
    EXPECT_EQ(normal.pixelColor(0, 15).alpha(), 0);
    EXPECT_EQ(normal.pixelColor(15, 0).alpha(), 0);

    const QImage disabled = imageOf(icon, QIcon::Disabled);
    EXPECT_EQ(disabled.pixelColor(8, 8), Grey);
    EXPECT_EQ(disabled.pixelColor(0, 15).alpha(), 0);
}

TEST_F(GlyphIcon, BackgroundIsTheBottomLeftColourWhateverItIs)
{
    // A red image whose bottom-left pixel is blue: blue goes, olive stays.
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(Olive);
    image.setPixelColor(0, 15, Qt::blue);
    image.setPixelColor(5, 5, Qt::blue);
    const QString path = dir.filePath(QStringLiteral("blue.bmp"));
    ASSERT_TRUE(image.save(path, "BMP"));

    const QImage normal = imageOf(frame::glyphIcon(path), QIcon::Normal);
    EXPECT_EQ(normal.pixelColor(5, 5).alpha(), 0);
    EXPECT_EQ(normal.pixelColor(6, 6), Olive);
}

TEST_F(GlyphIcon, SingleImageIsTheNormalImage)
{
    const QIcon icon = frame::glyphIcon(writeGlyph(dir, {Red}));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(imageOf(icon, QIcon::Normal).pixelColor(8, 8), Red);
    // Qt derives a disabled image of its own: not the colour itself.
    EXPECT_NE(imageOf(icon, QIcon::Disabled).pixelColor(8, 8), Red);
}

TEST_F(GlyphIcon, UnreadableFileGivesNoIcon)
{
    EXPECT_TRUE(frame::glyphIcon(dir.filePath(QStringLiteral("missing.bmp"))).isNull());
}

TEST_F(GlyphIcon, ButtonTakesItsGlyphFromTheStoredLayout)
{
    frame::Form form;
    auto* button = new QPushButton(QStringLiteral("E&xit"), &form);
    button->setProperty("glyph", writeGlyph(dir, {Red, Grey}));
    form.applyStoredLayout();

    ASSERT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
    EXPECT_EQ(imageOf(button->icon(), QIcon::Disabled).pixelColor(8, 8), Grey);
}

}  // namespace
