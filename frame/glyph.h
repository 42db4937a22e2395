// Pictures for buttons, in the classic glyph convention: one bitmap holds the
// images side by side, each as wide as the bitmap is high, the first drawn
// while the button is enabled and the second while it is disabled; the colour
// of the bitmap's bottom-left pixel is the background and is drawn transparent.
#pragma once

#include <QIcon>
#include <QString>

namespace frame {

// The glyph at `resourcePath` as an icon: the first image for QIcon::Normal,
// the second (when there is one) for QIcon::Disabled. An unreadable file gives
// a null icon and a warning.
QIcon glyphIcon(const QString& resourcePath);

}  // namespace frame
