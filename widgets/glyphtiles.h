// GlyphTiles: big glyphs drawn from pictures of themselves instead of from their outlines.
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstddef>

class QPainter;
class QTextLayout;

namespace kv {

// Glyphs over 64 pixels are filled from their outlines on every paint, which costs a big
// caption most of its repaint. A glyph filled once, in one colour, at one sub-pixel offset,
// gives the same pixels wherever it is put at a whole-pixel distance, so the fill is kept
// as a tile (premultiplied colour over transparent) and blended where the glyph goes. The
// tiles of one caption must not share a pixel: where they would, or for small glyphs (which
// come from the font's own cache), the caption is drawn as usual. Holds at most about
// MaxBytes of tiles and starts afresh beyond that. GUI thread only.
class GlyphTiles final
{
public:
    static constexpr std::size_t MaxBytes = 16u << 20;

    // Draws the laid-out `layout` at `origin` in `color`, within the painter's clip, with
    // the pixels layout.draw() gives with that pen. False, with nothing drawn, where tiles
    // cannot give exactly those pixels: the caller then draws the layout itself.
    bool draw(QPainter &painter, const QTextLayout &layout, QPoint origin, const QColor &color);

    int tileCount() const { return int(m_tiles.size()); }
    std::size_t bytes() const { return m_bytes; }

private:
    struct Key
    {
        QString font; // the face, style and pixel size the glyph is drawn in
        quint32 glyph = 0;
        QRgb color = 0;
        // The glyph's sub-pixel place: its position minus the whole pixel it is drawn from.
        double fractionX = 0;
        double fractionY = 0;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.font, key.glyph, key.color, key.fractionX, key.fractionY);
        }
    };
    struct Tile
    {
        QImage image;
        QPoint offset; // of the image's top left from the glyph's whole pixel
    };

    QHash<Key, Tile> m_tiles;
    std::size_t m_bytes = 0;
};

} // namespace kv
