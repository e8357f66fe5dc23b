// GlyphTiles: the tiles of big glyphs, made on first use and blended where the glyphs go.
#include "widgets/glyphtiles.h"

#include <QGlyphRun>
#include <QList>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>

#include <cmath>
#include <vector>

namespace kv {

namespace {

// Up to this size the raster engine draws glyphs from its glyph cache, not from outlines.
constexpr qreal LargestCachedGlyphPixels = 64;
// Room around a glyph's outline box, so its tile holds every pixel the fill touches.
constexpr int TileMargin = 2;

QString fontKey(const QRawFont &font)
{
    return font.familyName() + u'\n' + font.styleName() + u'\n'
        + QString::number(font.pixelSize(), 'g', 17) + u'\n' + QString::number(font.weight())
        + u'\n' + QString::number(int(font.style())) + u'\n'
        + QString::number(int(font.hintingPreference()));
}

bool wholePixels(qreal value) { return value == std::floor(value); }

} // namespace

bool GlyphTiles::draw(QPainter &painter, const QTextLayout &layout, QPoint origin,
                      const QColor &color)
{
    // Tiles are blended one pixel onto one pixel, as an opaque pen's fill is: any scaling,
    // a fractional shift or a see-through pen would change the pixels.
    const QTransform toDevice = painter.deviceTransform();
    if (!painter.device() || painter.device()->devicePixelRatioF() != 1.0
        || toDevice.type() > QTransform::TxTranslate || !wholePixels(toDevice.dx())
        || !wholePixels(toDevice.dy()) || color.alpha() != 255)
        return false;
    const QFont font = layout.font();
    if (font.underline() || font.overline() || font.strikeOut())
        return false;

    struct Placed
    {
        Key key;
        QPoint pixel; // the whole pixel the glyph is drawn from
        QRect area; // where its tile goes
        QImage image; // null until made
    };
    std::vector<Placed> placed;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun &run : runs) {
        const QRawFont rawFont = run.rawFont();
        if (rawFont.pixelSize() <= LargestCachedGlyphPixels || run.overline() || run.underline()
            || run.strikeOut())
            return false;
        const QString face = fontKey(rawFont);
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QPointF at = positions.at(i) + QPointF(origin);
            const QPoint pixel(int(std::floor(at.x())), int(std::floor(at.y())));
            Key key { face, glyphs.at(i), color.rgba(), at.x() - pixel.x(), at.y() - pixel.y() };
            const auto tile = m_tiles.constFind(key);
            if (tile != m_tiles.cend()) {
                placed.push_back(
                    { key, pixel, QRect(pixel + tile->offset, tile->image.size()), tile->image });
                continue;
            }
            const QRectF outline = rawFont.pathForGlyph(glyphs.at(i)).boundingRect();
            if (outline.isEmpty())
                continue; // a blank: nothing to draw
            const QRect tileArea = outline.translated(key.fractionX, key.fractionY)
                                       .toAlignedRect()
                                       .adjusted(-TileMargin, -TileMargin, TileMargin, TileMargin);
            placed.push_back({ key, pixel, tileArea.translated(pixel), QImage() });
        }
    }
    // Where two tiles would share a pixel, the caption's single fill covers it differently
    // from two blends.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            if (placed[i].area.intersects(placed[j].area))
                return false;
        }
    }

    for (Placed &glyph : placed) {
        if (!glyph.image.isNull())
            continue;
        glyph.image = QImage(glyph.area.size(), QImage::Format_ARGB32_Premultiplied);
        glyph.image.fill(Qt::transparent);
        {
            // The whole caption is drawn as the caller would draw it; only this glyph lands
            // inside its tile, as no other tile reaches it.
            QPainter fill(&glyph.image);
            fill.translate(-glyph.area.topLeft());
            fill.setPen(color);
            layout.draw(&fill, origin);
        }
        if (m_bytes > MaxBytes) {
            m_tiles.clear();
            m_bytes = 0;
        }
        m_bytes += std::size_t(glyph.image.sizeInBytes());
        m_tiles.insert(glyph.key, Tile { glyph.image, glyph.area.topLeft() - glyph.pixel });
    }
    for (const Placed &glyph : placed)
        painter.drawImage(glyph.area.topLeft(), glyph.image);
    return true;
}

} // namespace kv
