// TWSGraphicList: a non-visual, ordered list of named JPEG pictures for picture boxes.
#include "widgets/twsgraphiclist.h"

#include "widgets/jpegdecoder.h"

#include <utility>

namespace kv {

TWSGraphicList::TWSGraphicList(QObject *parent)
    : QObject(parent)
{
}

// Reads only the JPEG header, so no pixels are decoded here. Empty bytes or an unreadable header
// leave the size empty, which hasPicture() treats as no picture; the fresh Decoded also starts
// with no bitmap and renderFailed false.
TWSGraphicList::Decoded TWSGraphicList::inspect(const QByteArray &jpeg)
{
    Decoded decoded;
    if (!jpeg.isEmpty())
        decoded.size = readJpegSize(jpeg).value_or(QSize());
    return decoded;
}

void TWSGraphicList::setGraphics(const QList<TWSGraphicListItem> &items)
{
    // Waits for any decode-ahead thread and throws its bitmaps away, because they are matched to
    // entries by position and the entries are about to change. It must run before m_items is
    // touched, or the results could land on the wrong entries.
    takeDecodedAhead(false);
    m_items = items;
    m_decoded.clear();
    m_decoded.reserve(m_items.size());
    for (const TWSGraphicListItem &item : std::as_const(m_items))
        m_decoded.push_back(inspect(item.Picture));
    Q_EMIT graphicsChanged();
}

int TWSGraphicList::append(const TWSGraphicListItem &item)
{
    takeDecodedAhead(false);
    m_items.append(item);
    m_decoded.push_back(inspect(item.Picture));
    Q_EMIT graphicsChanged();
    // The new entry is last, so its Index is the new count minus one: with three entries before,
    // count() becomes 4 and 3 is returned.
    return count() - 1;
}

void TWSGraphicList::setPicture(int index, const QByteArray &jpeg)
{
    if (index < 0 || index >= count())
        return;
    takeDecodedAhead(false);
    m_items[index].Picture = jpeg;
    // A fresh Decoded drops the old bitmap and clears renderFailed, so the next render() decodes
    // the new bytes.
    m_decoded[static_cast<std::size_t>(index)] = inspect(jpeg);
    Q_EMIT graphicsChanged();
}

bool TWSGraphicList::hasPicture(int index) const
{
    // Also false for the invalid QSize that value_or(QSize()) gives for an unreadable header,
    // since an invalid size counts as empty.
    return index >= 0 && index < count()
        && !m_decoded[static_cast<std::size_t>(index)].size.isEmpty();
}

int TWSGraphicList::pictureWidth(int index) const
{
    return hasPicture(index) ? m_decoded[static_cast<std::size_t>(index)].size.width() : 0;
}

int TWSGraphicList::pictureHeight(int index) const
{
    return hasPicture(index) ? m_decoded[static_cast<std::size_t>(index)].size.height() : 0;
}

std::optional<QImage> TWSGraphicList::render(int index) const
{
    if (!hasPicture(index))
        return std::nullopt;
    // Merges a finished or running decode-ahead first, blocking until it ends, so a bitmap already
    // decoded on the other thread is used instead of decoding again.
    takeDecodedAhead(true);
    const Decoded &decoded = m_decoded[static_cast<std::size_t>(index)];
    if (decoded.bitmap)
        return decoded.bitmap;
    // A decode that failed once is not retried until the entry changes.
    if (decoded.renderFailed)
        return std::nullopt;
    // A decoded JPEG is fully opaque and of the picture's size, so it already is the
    // picture drawn at (0, 0) over a white bitmap.
    std::optional<QImage> picture = decodeJpeg(m_items[index].Picture);
    // A decode whose size differs from the header's is refused and remembered as failed, so the
    // bitmap always has the size pictureWidth() and pictureHeight() report.
    if (!picture || picture->size() != decoded.size) {
        decoded.renderFailed = true;
        return std::nullopt;
    }
    decoded.bitmap = std::move(picture);
    return decoded.bitmap;
}

void TWSGraphicList::decodeAhead()
{
    // Earlier results are merged first, so entries they already filled are skipped below.
    takeDecodedAhead(true);
    QList<QByteArray> pictures;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        // Only what has no bitmap yet; the bytes are shared, not copied.
        const Decoded &decoded = m_decoded[static_cast<std::size_t>(i)];
        // An empty array keeps the list parallel to m_items: entry i's result is always at
        // position i, and the thread skips empty arrays.
        pictures.append(decoded.size.isEmpty() || decoded.bitmap || decoded.renderFailed
                            ? QByteArray()
                            : m_items.at(i).Picture);
    }
    // The thread works only on its own list of arrays and never reads m_items or m_decoded.
    m_ahead = std::async(std::launch::async, [pictures = std::move(pictures)] {
        std::vector<std::optional<QImage>> bitmaps;
        bitmaps.reserve(static_cast<std::size_t>(pictures.size()));
        for (const QByteArray &jpeg : pictures)
            bitmaps.push_back(jpeg.isEmpty() ? std::nullopt : decodeJpeg(jpeg));
        return bitmaps;
    });
}

void TWSGraphicList::takeDecodedAhead(bool keep) const
{
    if (!m_ahead.valid())
        return;
    // get() blocks until the thread is done and leaves the future invalid, so later calls return
    // at the valid() check and the results are taken only once.
    std::vector<std::optional<QImage>> bitmaps = m_ahead.get();
    if (!keep)
        return;
    for (std::size_t i = 0; i < bitmaps.size() && i < m_decoded.size(); ++i) {
        // A picture that decodes to another size than its header says is left to render(),
        // which refuses it.
        const Decoded &decoded = m_decoded[i];
        // Only a bitmap whose size matches the header fills an entry, and one that already has a
        // bitmap keeps it.
        if (bitmaps[i] && !decoded.bitmap && bitmaps[i]->size() == decoded.size)
            decoded.bitmap = std::move(bitmaps[i]);
    }
}

} // namespace kv
