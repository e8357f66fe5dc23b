// TWSLImage: a light picture box that shows one entry of a TWSGraphicList, fitted by style.
#pragma once

#include "widgets/twsgraphiclist.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace kv {

// Fitting rule of a picture box, in this ordinal order (8-bit).
enum TWSBitmapStyle : quint8 {
    sbNone, // natural size at the top-left corner
    sbAutosize, // the box takes the picture's size, top-left fixed
    sbCenter, // natural size, centred
    sbStretch, // the whole picture area
    sbTile, // repeated from the top-left corner over the picture area
    sbKeepAspRatio, // scaled to fit keeping proportions, at the top-left corner
    sbKeepWidth, // scaled to the area's width keeping proportions, at the top-left corner
    sbKeepHeight, // scaled to the area's height keeping proportions, at the top-left corner
};

// A child widget that paints only inside its own rectangle. Scaled copies (stretch and the
// keep-proportion styles) drop or repeat whole rows and columns, never averaging. Owned by
// its parent widget; window thread only. Any failure while decoding or drawing the picture
// ends that paint quietly, leaving the background.
class TWSLImage final : public QWidget
{
    Q_OBJECT

public:
    // The frame around the picture area; no box of the program has one.
    static constexpr int BevelWidth = 0;
    // Side of an empty sbAutosize box, without the frame.
    static constexpr int EmptyAutosizeSide = 20;

    explicit TWSLImage(QWidget *parent = nullptr);

    // Not owned; cleared when the list is destroyed. Default none.
    TWSGraphicList *ImageList() const { return m_imageList.data(); }
    void setImageList(TWSGraphicList *list);

    // Entry shown, default 0. Negative values and the value already held are ignored;
    // otherwise the box is redrawn: painted at once when opaque, invalidated when
    // transparent.
    int ListIndex() const { return m_listIndex; }
    void setListIndex(int index);

    // Default sbNone. A new value redraws like ListIndex.
    TWSBitmapStyle Style() const { return m_style; }
    void setStyle(TWSBitmapStyle style);

    // Default true. False: every paint first fills the box with Color().
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool transparent);

    // Background of an opaque box: the parent's background colour while ParentColor() is
    // true (the default), else the colour set. setColor() clears ParentColor().
    QColor Color() const;
    void setColor(const QColor &color);
    bool ParentColor() const { return m_parentColor; }
    void setParentColor(bool parentColor);

    // True when there is no list or the list has no picture at ListIndex().
    bool isEmpty() const;

    // Where a picture of pictureSize is drawn inside area for the given style (for sbTile,
    // the first tile). sbKeepAspRatio uses f = min(aw / w, ah / h) in extended precision and
    // truncates the products. An empty rectangle when pictureSize is empty.
    static QRect destinationRect(TWSBitmapStyle style, const QRect &area, const QSize &pictureSize);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void redraw();

    QPointer<TWSGraphicList> m_imageList;
    int m_listIndex = 0;
    TWSBitmapStyle m_style = sbNone;
    bool m_transparent = true;
    bool m_parentColor = true;
    QColor m_color = Qt::white;
};

} // namespace kv
