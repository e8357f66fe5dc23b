// JPEG decoding with libjpeg: picture size from the header and full-size decoding.
#include "widgets/jpegdecoder.h"

#include "widgets/jpegerrortrap.h"

#include <QSysInfo>

namespace kv {

namespace {

// libjpeg's own buffers (progressive coefficients, row buffers) may not grow past this;
// beyond it libjpeg reports an error instead of asking for more.
constexpr long MaxCodecMemory = 512L * 1024 * 1024;

struct DecodeSession
{
    jpeg_decompress_struct codec;
    jpeg::ErrorTrap trap;
};

// The setjmp functions below are deliberately C-style: a longjmp out of libjpeg lands in
// them, so no object with a destructor may live in their frames.
bool openDecoder(DecodeSession *session, const unsigned char *data, unsigned long size)
{
    session->codec.err = jpeg::installErrorTrap(session->trap);
    if (setjmp(session->trap.jump) != 0)
        return false;
    jpeg_create_decompress(&session->codec);
    session->codec.mem->max_memory_to_use = MaxCodecMemory;
    jpeg_mem_src(&session->codec, data, size);
    return jpeg_read_header(&session->codec, TRUE) == JPEG_HEADER_OK;
}

bool decodeRows(DecodeSession *session, unsigned char *bits, qsizetype bytesPerLine,
                JDIMENSION width, JDIMENSION height)
{
    if (setjmp(session->trap.jump) != 0)
        return false;
    jpeg_decompress_struct *codec = &session->codec;
    // RGB32 is 0xffRRGGBB in native byte order; libjpeg-turbo fills the alpha byte.
    codec->out_color_space
        = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    codec->scale_num = 1;
    codec->scale_denom = 1;
    if (!jpeg_start_decompress(codec))
        return false;
    if (codec->output_width != width || codec->output_height != height
        || codec->output_components != 4)
        return false;
    while (codec->output_scanline < height) {
        JSAMPROW row = bits + bytesPerLine * static_cast<qsizetype>(codec->output_scanline);
        if (jpeg_read_scanlines(codec, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(codec);
    return true;
}

std::optional<QSize> acceptedSize(const jpeg_decompress_struct &codec)
{
    const bool colourModelKnown
        = (codec.jpeg_color_space == JCS_GRAYSCALE && codec.num_components == 1)
        || ((codec.jpeg_color_space == JCS_YCbCr || codec.jpeg_color_space == JCS_RGB)
            && codec.num_components == 3);
    if (!colourModelKnown)
        return std::nullopt;
    const qint64 width = codec.image_width;
    const qint64 height = codec.image_height;
    if (width <= 0 || height <= 0 || width > MaxJpegSide || height > MaxJpegSide
        || width * height > MaxJpegPixels)
        return std::nullopt;
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

// A session that has read the header of the data, if it could. Destroys the codec when it
// goes, which is safe whether or not jpeg_create_decompress ran.
class HeaderSession final
{
public:
    explicit HeaderSession(QByteArrayView jpeg)
        : m_open(!jpeg.isEmpty()
                 && openDecoder(&m_session, reinterpret_cast<const unsigned char *>(jpeg.data()),
                                static_cast<unsigned long>(jpeg.size())))
    {
    }
    ~HeaderSession() { jpeg_destroy_decompress(&m_session.codec); }
    HeaderSession(const HeaderSession &) = delete;
    HeaderSession &operator=(const HeaderSession &) = delete;

    // The picture's size when the header was read and the picture is one we decode.
    std::optional<QSize> size() const
    {
        return m_open ? acceptedSize(m_session.codec) : std::nullopt;
    }
    DecodeSession *session() { return &m_session; }

private:
    DecodeSession m_session {};
    bool m_open;
};

} // namespace

std::optional<QSize> readJpegSize(QByteArrayView jpeg)
{
    const HeaderSession header(jpeg);
    return header.size();
}

std::optional<QImage> decodeJpeg(QByteArrayView jpeg)
{
    HeaderSession header(jpeg);
    const std::optional<QSize> size = header.size();
    if (!size)
        return std::nullopt;
    QImage image(*size, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    if (!decodeRows(header.session(), image.bits(), image.bytesPerLine(),
                    static_cast<JDIMENSION>(size->width()),
                    static_cast<JDIMENSION>(size->height())))
        return std::nullopt;
    return image;
}

} // namespace kv
