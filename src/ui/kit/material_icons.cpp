/*
 * Turns icon names into glyphs, fonts, pixmaps and icons from a bundled font and a text table of
 * codepoints. Lookups go through ensureLoaded(), which fills one shared IconData on first use, so
 * callers need no set-up step. Names pass from codepoint() to glyph() and on to pixmap() and
 * icon(); an unknown name ends as an empty string or a transparent picture, not an error.
 */
#include "ui/kit/material_icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QTextStream>

// The resource lives in a static library: pull it in explicitly.
static void initMaterialIconResources() { Q_INIT_RESOURCE(material_icons); }

namespace qv::ui {

namespace {
struct IconData {
    QString family;
    QHash<QString, char32_t> codepoints;
};

IconData& data() {
    static IconData d;
    return d;
}
}  // namespace

void MaterialIcons::ensureLoaded() {
    static bool loaded = false;
    if (loaded) return;
    // Set before the work starts, so a failed load is not tried again and available() stays false.
    loaded = true;
    // Must run before the two resource paths below are opened, or they may not be found.
    initMaterialIconResources();
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/quenvira/icons/MaterialIcons-Regular.ttf"));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (!families.isEmpty()) data().family = families.first();
    QFile file(QStringLiteral(":/quenvira/icons/codepoints.txt"));
    if (file.open(QIODevice::ReadOnly)) {
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QStringList parts = in.readLine().split(QLatin1Char(' '));
            if (parts.size() != 2) continue;
            bool ok = false;
            // Each line is a name, one space and a hexadecimal number: "home e88a" would store
            // 0xE88A under "home". Other lines are skipped.
            const uint cp = parts[1].toUInt(&ok, 16);
            if (ok) data().codepoints.insert(parts[0], static_cast<char32_t>(cp));
        }
    }
}

bool MaterialIcons::available() {
    ensureLoaded();
    return !data().family.isEmpty() && !data().codepoints.isEmpty();
}

QString MaterialIcons::family() {
    ensureLoaded();
    return data().family;
}

std::optional<char32_t> MaterialIcons::codepoint(const QString& name) {
    ensureLoaded();
    const auto& map = data().codepoints;
    auto it = map.constFind(name);
    if (it != map.constEnd()) return *it;
    // The exact name was tried first, so an entry that really ends in a suffix keeps its own
    // glyph. Otherwise one suffix is cut: "home_outlined" loses 9 characters and is looked up as
    // "home".
    for (const char* suffix : {"_outlined", "_rounded", "_sharp", "_outline"}) {
        if (name.endsWith(QLatin1String(suffix))) {
            it = map.constFind(name.chopped(static_cast<int>(qstrlen(suffix))));
            if (it != map.constEnd()) return *it;
        }
    }
    return std::nullopt;
}

QString MaterialIcons::glyph(const QString& name) {
    const auto cp = codepoint(name);
    if (!cp) return {};
    const char32_t c = *cp;
    return QString::fromUcs4(&c, 1);
}

QFont MaterialIcons::font(int pixelSize) {
    ensureLoaded();
    QFont f(data().family);
    f.setPixelSize(pixelSize);
    // Keeps Qt from taking a missing glyph from some other font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QPixmap MaterialIcons::pixmap(const QString& name, const QColor& color, int size, qreal dpr) {
    // The size is in logical pixels: 24 at a ratio of 2 gives a 48 by 48 bitmap, still painted in
    // 24 by 24 coordinates.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    const QString g = glyph(name);
    if (g.isEmpty()) return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font(size));
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, g);
    return pm;
}

QIcon MaterialIcons::icon(const QString& name, const QColor& color, int size) {
    QIcon icon;
    icon.addPixmap(pixmap(name, color, size, 1.0));
    icon.addPixmap(pixmap(name, color, size, 2.0));
    return icon;
}

}  // namespace qv::ui
