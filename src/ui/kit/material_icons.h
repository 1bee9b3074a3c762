#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

namespace qv::ui {

// Material Design icons by name, drawn with the Material Icons font bundled in the resources.
// Style suffixes ("_outlined", "_rounded", "_sharp", "_outline") fall back to the base icon,
// since the font carries the filled style only.
class MaterialIcons {
public:
    static std::optional<char32_t> codepoint(const QString& name);
    // The glyph as text (empty for an unknown name).
    static QString glyph(const QString& name);
    static QFont font(int pixelSize);
    static QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString& name, const QColor& color, int size = 24);
    // Whether the bundled font could be loaded (it always should be).
    static bool available();
    static QString family();

private:
    static void ensureLoaded();
};

}  // namespace qv::ui
