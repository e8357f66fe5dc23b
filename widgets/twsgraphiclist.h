// TWSGraphicList: a non-visual, ordered list of named JPEG pictures for picture boxes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <future>
#include <optional>
#include <vector>

namespace kv {

// One entry of a picture list. Its Index is its position in the list.
struct TWSGraphicListItem
{
    QString Name; // display name; never used to look an entry up
    QByteArray Picture; // JPEG file bytes; empty when the entry holds no picture
};

// Owned by its QObject parent (a window); used on the window thread only. Picture boxes
// refer to it without owning it and become empty when it is destroyed.
class TWSGraphicList final : public QObject
{
    Q_OBJECT

public:
    explicit TWSGraphicList(QObject *parent = nullptr);

    const QList<TWSGraphicListItem> &Graphics() const { return m_items; }
    void setGraphics(const QList<TWSGraphicListItem> &items);
    // Appends an entry and returns its Index.
    int append(const TWSGraphicListItem &item);
    // Replaces the picture of an existing entry; out-of-range indexes are ignored.
    void setPicture(int index, const QByteArray &jpeg);

    int count() const { return static_cast<int>(m_items.size()); }
    // True when 0 <= index < count() and the entry holds a picture whose JPEG header is
    // readable (so its size is known).
    bool hasPicture(int index) const;
    // Picture size in pixels from the JPEG header; 0 when the index has no picture.
    int pictureWidth(int index) const;
    int pictureHeight(int index) const;
    // The picture decoded at full size, drawn at (0, 0) on white, as an RGB32 bitmap of the
    // picture's size. nullopt when the index has no picture or the data cannot be decoded.
    // The decoded bitmap is cached until the entry changes.
    std::optional<QImage> render(int index) const;

    // Decodes every picture on a thread of its own, so that a window's first paint finds the
    // bitmaps ready instead of decoding them on the window thread. render() waits for that
    // thread when it is still at work; changing the entries drops what it decoded.
    void decodeAhead();

Q_SIGNALS:
    // Entries were added, replaced or changed.
    void graphicsChanged();

private:
    struct Decoded
    {
        QSize size; // from the header; empty when unreadable
        mutable std::optional<QImage> bitmap; // filled by the first successful render
        mutable bool renderFailed = false;
    };
    static Decoded inspect(const QByteArray &jpeg);
    // Takes the bitmaps decoded ahead into the entries, once; keep says whether they still
    // belong to them.
    void takeDecodedAhead(bool keep) const;

    QList<TWSGraphicListItem> m_items;
    std::vector<Decoded> m_decoded; // parallel to m_items
    mutable std::future<std::vector<std::optional<QImage>>> m_ahead; // parallel to m_items
};

} // namespace kv
