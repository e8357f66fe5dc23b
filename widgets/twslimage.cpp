// TWSLImage: a light picture box that shows one entry of a TWSGraphicList, fitted by style.
#include "widgets/twslimage.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace kv {

namespace {

// Truncates toward zero, so a scaled side never rounds up past its area: for example, a length of
// 100 with a factor of 0.555 gives 55.5, which becomes 55.
int truncatedProduct(int length, long double factor)
{
    return static_cast<int>(static_cast<long double>(length) * factor);
}

// The part of a scaled copy of picture into destination that falls inside visible, built
// by nearest-neighbour sampling: destination pixel (x, y) takes picture pixel
// ((x - left) * w / dw, (y - top) * h / dh) in integer arithmetic, so rows and columns are
// dropped or repeated whole and no colours are mixed. A null image when nothing is visible
// or memory runs out.
QImage sampledPart(const QImage &picture, const QRect &destination, const QRect &visible)
{
    // Only the on-screen part of the destination is sampled, so a huge stretch of a small picture
    // allocates just the pixels being repainted.
    const QRect part = destination.intersected(visible);
    if (part.isEmpty() || picture.isNull())
        return {};
    QImage result(part.size(), QImage::Format_RGB32);
    if (result.isNull())
        return {};
    // One RGB32 copy lets every row below be read as QRgb words; a picture already in that format
    // is used as it stands.
    const QImage source = picture.format() == QImage::Format_RGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    // 64-bit so the offset times the picture side cannot overflow for large boxes or pictures.
    const qint64 w = source.width();
    const qint64 h = source.height();
    const qint64 dw = destination.width();
    const qint64 dh = destination.height();
    std::vector<int> sourceColumns(static_cast<std::size_t>(part.width()));
    // Every row uses the same column mapping, so it is computed once: for w = 10 and dw = 20,
    // columns 0 and 1 take source column 0 and columns 2 and 3 take column 1, each source column
    // repeated twice.
    for (int x = 0; x < part.width(); ++x)
        sourceColumns[static_cast<std::size_t>(x)]
            = static_cast<int>((part.left() + x - destination.left()) * w / dw);
    for (int y = 0; y < part.height(); ++y) {
        // part lies inside destination, so the offset stays below dh and sy stays within 0 to h -
        // 1.
        const auto sy = static_cast<int>((part.top() + y - destination.top()) * h / dh);
        const auto *sourceRow = reinterpret_cast<const QRgb *>(source.constScanLine(sy));
        auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < part.width(); ++x)
            row[x] = sourceRow[sourceColumns[static_cast<std::size_t>(x)]];
    }
    return result;
}

} // namespace

TWSLImage::TWSLImage(QWidget *parent)
    : QWidget(parent)
{
}

void TWSLImage::setImageList(TWSGraphicList *list)
{
    // Setting the same list again is a no-op, so no duplicate connections build up.
    if (list == m_imageList)
        return;
    // Drops every connection from the old list to this box, so its signals stop repainting here.
    if (m_imageList)
        disconnect(m_imageList, nullptr, this, nullptr);
    m_imageList = list;
    if (list) {
        connect(list, &TWSGraphicList::graphicsChanged, this, [this] { update(); });
        // On destruction the QPointer becomes null, so the next paint finds the box empty and
        // draws only its background.
        connect(list, &QObject::destroyed, this, [this] { update(); });
        // redraw() does nothing without a list, which is why the else branch calls update()
        // itself.
        redraw();
    } else {
        // Clearing the list must not leave the old picture on screen.
        update();
    }
}

void TWSLImage::setListIndex(int index)
{
    // Negative indices are ignored rather than clamped; the previous entry stays shown.
    if (index < 0 || index == m_listIndex)
        return;
    m_listIndex = index;
    redraw();
}

void TWSLImage::setStyle(TWSBitmapStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    redraw();
}

void TWSLImage::setTransparent(bool transparent)
{
    if (transparent == m_transparent)
        return;
    m_transparent = transparent;
    update();
}

QColor TWSLImage::Color() const
{
    // While ParentColor() is true, any colour set earlier is kept but not used.
    if (!m_parentColor)
        return m_color;
    const QWidget *parent = parentWidget();
    return parent ? parent->palette().color(parent->backgroundRole())
                  : palette().color(backgroundRole());
}

void TWSLImage::setColor(const QColor &color)
{
    m_color = color;
    m_parentColor = false;
    update();
}

void TWSLImage::setParentColor(bool parentColor)
{
    if (parentColor == m_parentColor)
        return;
    m_parentColor = parentColor;
    update();
}

bool TWSLImage::isEmpty() const
{
    // The QPointer reads as null once the list is deleted, so a destroyed list counts as empty.
    return m_imageList.isNull() || !m_imageList->hasPicture(m_listIndex);
}

QRect TWSLImage::destinationRect(TWSBitmapStyle style, const QRect &area, const QSize &pictureSize)
{
    const int w = pictureSize.width();
    const int h = pictureSize.height();
    if (w <= 0 || h <= 0)
        return {};
    const int aw = area.width();
    const int ah = area.height();
    switch (style) {
    // Worked cases for a 100 x 50 area at (0, 0): sbCenter with a 40 x 30 picture gives (30, 10,
    // 40, 30), and a larger picture gets negative offsets so it overhangs evenly; sbKeepWidth with
    // a 200 x 90 picture gives height trunc(90 * 0.5) = 45.
    case sbStretch:
        return area;
    case sbCenter:
        return { area.left() + (aw - w) / 2, area.top() + (ah - h) / 2, w, h };
    case sbKeepAspRatio: {
        // Extended precision decides the truncation: for 88 / 646 the product 646 * f
        // falls just below 88, so the 60 x 88 controller box draws 57 x 87.
        const long double f = std::min(static_cast<long double>(aw) / static_cast<long double>(w),
                                       static_cast<long double>(ah) / static_cast<long double>(h));
        return { area.left(), area.top(), truncatedProduct(w, f), truncatedProduct(h, f) };
    }
    case sbKeepWidth:
        return { area.left(), area.top(), aw,
                 truncatedProduct(h, static_cast<long double>(aw) / static_cast<long double>(w)) };
    case sbKeepHeight:
        return { area.left(), area.top(),
                 truncatedProduct(w, static_cast<long double>(ah) / static_cast<long double>(h)),
                 ah };
    // These styles draw at natural size from the top-left corner; for sbTile this rectangle only
    // sets where the tiling starts.
    case sbNone:
    case sbAutosize:
    case sbTile:
        break;
    }
    return { area.left(), area.top(), w, h };
}

void TWSLImage::paintEvent(QPaintEvent *event)
{
    const bool empty = isEmpty();
    // The box resizes itself from inside its paint until its size matches, so an empty box settles
    // at 20 pixels per side plus twice the frame width.
    if (m_style == sbAutosize) {
        const QSize wanted = empty
            ? QSize(EmptyAutosizeSide, EmptyAutosizeSide) + QSize(2 * BevelWidth, 2 * BevelWidth)
            : QSize(m_imageList->pictureWidth(m_listIndex) + 2 * BevelWidth,
                    m_imageList->pictureHeight(m_listIndex) + 2 * BevelWidth);
        if (wanted != size()) {
            // The resize brings its own paint at the new size.
            resize(wanted);
            return;
        }
    }

    QPainter painter(this);
    // The fill comes before the empty check, so an opaque box with nothing to show still shows its
    // colour.
    if (!m_transparent)
        painter.fillRect(rect(), Color());
    const QRect area = rect().adjusted(BevelWidth, BevelWidth, -BevelWidth, -BevelWidth);
    if (empty)
        return;

    // When render() yields no picture, the paint ends here with only the background drawn.
    const std::optional<QImage> bitmap = m_imageList->render(m_listIndex);
    if (!bitmap)
        return;
    const QRect destination = destinationRect(m_style, area, bitmap->size());
    if (destination.isEmpty())
        return;
    const QRect visible = event->rect().intersected(rect());

    if (m_style == sbTile) {
        // The brush origin is anchored at the first tile, so tiles line up the same way whichever
        // part of the box is repainted.
        painter.setBrushOrigin(destination.topLeft());
        painter.fillRect(area.intersected(visible), QBrush(*bitmap));
        return;
    }
    // At natural size the picture is drawn directly, without nearest-neighbour sampling.
    if (destination.size() == bitmap->size()) {
        painter.drawImage(destination.topLeft(), *bitmap);
        return;
    }
    // sampledPart returns only the visible part of the destination, so it is drawn at that part's
    // top-left corner rather than at the destination's.
    const QImage part = sampledPart(*bitmap, destination, visible);
    if (!part.isNull())
        painter.drawImage(destination.intersected(visible).topLeft(), part);
}

void TWSLImage::changeEvent(QEvent *event)
{
    // A new parent or palette can change Color() while it follows the parent, so the box repaints.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void TWSLImage::redraw()
{
    if (m_imageList.isNull())
        return;
    // An opaque box is painted at once; a transparent one is scheduled for the next paint.
    if (m_transparent)
        update();
    else
        repaint();
}

} // namespace kv
