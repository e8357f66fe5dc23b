// JPEG encoding with libjpeg: baseline JFIF files for the picture maker and tests.
#include "widgets/jpegencoder.h"

#include "widgets/jpegerrortrap.h"

#include <algorithm>
#include <cstdlib>

namespace kv {

namespace {

struct EncodeSession
{
    jpeg_compress_struct codec;
    jpeg::ErrorTrap trap;
    unsigned char *output; // malloc'ed by libjpeg's memory destination
    unsigned long outputSize;
};

// C-style on purpose: a longjmp out of libjpeg lands here, so no object with a destructor
// may live in this frame. image is RGB888.
bool encodeRows(EncodeSession *session, const unsigned char *bits, qsizetype bytesPerLine,
                int width, int height, int quality)
{
    session->codec.err = jpeg::installErrorTrap(session->trap);
    if (setjmp(session->trap.jump) != 0)
        return false;
    jpeg_create_compress(&session->codec);
    jpeg_mem_dest(&session->codec, &session->output, &session->outputSize);
    session->codec.image_width = static_cast<JDIMENSION>(width);
    session->codec.image_height = static_cast<JDIMENSION>(height);
    session->codec.input_components = 3;
    session->codec.in_color_space = JCS_RGB;
    jpeg_set_defaults(&session->codec);
    jpeg_set_quality(&session->codec, quality, TRUE);
    for (int c = 0; c < session->codec.num_components; ++c) {
        session->codec.comp_info[c].h_samp_factor = 1;
        session->codec.comp_info[c].v_samp_factor = 1;
    }
    session->codec.write_JFIF_header = TRUE;
    session->codec.density_unit = 1; // dots per inch
    session->codec.X_density = 96;
    session->codec.Y_density = 96;
    jpeg_start_compress(&session->codec, TRUE);
    while (session->codec.next_scanline < session->codec.image_height) {
        // libjpeg does not write through its row pointers.
        JSAMPROW row = const_cast<unsigned char *>(bits)
            + bytesPerLine * static_cast<qsizetype>(session->codec.next_scanline);
        jpeg_write_scanlines(&session->codec, &row, 1);
    }
    jpeg_finish_compress(&session->codec);
    return true;
}

} // namespace

std::optional<QByteArray> encodeJpeg(const QImage &image, int quality)
{
    if (image.isNull())
        return std::nullopt;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return std::nullopt;
    EncodeSession session {};
    const bool encoded = encodeRows(&session, rgb.constBits(), rgb.bytesPerLine(), rgb.width(),
                                    rgb.height(), std::clamp(quality, 1, 100));
    jpeg_destroy_compress(&session.codec);
    std::optional<QByteArray> result;
    if (encoded && session.output != nullptr)
        result = QByteArray(reinterpret_cast<const char *>(session.output),
                            static_cast<qsizetype>(session.outputSize));
    std::free(session.output);
    return result;
}

} // namespace kv
