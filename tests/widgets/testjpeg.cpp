// Test pictures: synthetic JPEG files of known colours, in every colour model and mode.
#include "tests/widgets/testjpeg.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace testjpeg {

QByteArray encode(const QImage &image, Kind kind)
{
    // RGB888 stores three packed bytes per pixel, which the loop reads as source[3*x],
    // source[3*x+1] and source[3*x+2].
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct codec {};
    jpeg_error_mgr errors {};
    // libjpeg's standard error manager exits the process on a fatal error, so a failure ends the
    // test run instead of returning empty data.
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    unsigned char *output = nullptr;
    unsigned long outputSize = 0;
    // libjpeg allocates and grows the output buffer itself; it is released with std::free after
    // the compressor is destroyed.
    jpeg_mem_dest(&codec, &output, &outputSize);
    codec.image_width = static_cast<JDIMENSION>(rgb.width());
    codec.image_height = static_cast<JDIMENSION>(rgb.height());
    // Components and colour space must be set before jpeg_set_defaults, which picks the file's
    // colour model from in_color_space.
    codec.input_components = kind == Kind::Grayscale ? 1 : kind == Kind::Cmyk ? 4 : 3;
    codec.in_color_space = kind == Kind::Grayscale ? JCS_GRAYSCALE
        : kind == Kind::Cmyk                       ? JCS_CMYK
                                                   : JCS_RGB;
    jpeg_set_defaults(&codec);
    // Quality 100 with force_baseline TRUE keeps every quantisation value within baseline's 1..255
    // range.
    jpeg_set_quality(&codec, 100, TRUE);
    // Sampling factors of 1 on every component turn off chroma subsampling, so each 8-pixel block
    // of blockPicture() is one uniform JPEG block in every channel.
    for (int c = 0; c < codec.num_components; ++c)
        codec.comp_info[c].h_samp_factor = codec.comp_info[c].v_samp_factor = 1;
    if (kind == Kind::Progressive)
        jpeg_simple_progression(&codec);
    jpeg_start_compress(&codec, TRUE);
    // Four bytes per pixel fit the widest row, which is CMYK; grey uses 1 byte and RGB uses 3.
    std::vector<unsigned char> row(static_cast<std::size_t>(rgb.width()) * 4);
    while (codec.next_scanline < codec.image_height) {
        const uchar *source = rgb.constScanLine(static_cast<int>(codec.next_scanline));
        for (int x = 0; x < rgb.width(); ++x) {
            const uchar r = source[3 * x], g = source[3 * x + 1], b = source[3 * x + 2];
            switch (kind) {
            case Kind::Grayscale:
                row[static_cast<std::size_t>(x)] = static_cast<uchar>(qGray(r, g, b));
                break;
            case Kind::Cmyk:
                // The RGB values become the first three CMYK channels, with the fourth fixed at
                // 255; the decoder test only needs a four-component file to refuse.
                row[4 * static_cast<std::size_t>(x)] = r;
                row[4 * static_cast<std::size_t>(x) + 1] = g;
                row[4 * static_cast<std::size_t>(x) + 2] = b;
                row[4 * static_cast<std::size_t>(x) + 3] = 255;
                break;
            default:
                for (int c = 0; c < 3; ++c)
                    row[3 * static_cast<std::size_t>(x) + static_cast<std::size_t>(c)]
                        = source[3 * x + c];
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&codec, &pointer, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    // The bytes are copied out before libjpeg's buffer is freed on the next line.
    QByteArray result(reinterpret_cast<const char *>(output), static_cast<qsizetype>(outputSize));
    std::free(output);
    return result;
}

QList<QColor> blockColours()
{
    return { QColor(255, 0, 0), QColor(0, 200, 0),   QColor(0, 0, 255),   QColor(255, 255, 0),
             QColor(0, 0, 0),   QColor(0, 255, 255), QColor(255, 0, 255), QColor(128, 128, 128) };
}

QImage blockPicture(int columns, int rows, int side)
{
    QImage image(columns * side, rows * side, QImage::Format_RGB32);
    const QList<QColor> colours = blockColours();
    // The block index is row * columns + column, wrapped over the eight colours. With 4 columns,
    // the block at row 1, column 0 gets index 4, which is black; a 4 by 4 grid uses each colour
    // twice.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           colours.at(((y / side) * columns + x / side) % colours.size()).rgb());
    return image;
}

QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    // The condition i + 8 < size keeps the width's low byte, at i + 8, inside the array.
    for (qsizetype i = 0; i + 8 < jpeg.size(); ++i) {
        const auto marker = static_cast<uchar>(jpeg.at(i + 1));
        // Only the first baseline or progressive frame header is changed; if none is found, the
        // copy comes back unchanged.
        if (static_cast<uchar>(jpeg.at(i)) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            // Past the marker pair come a two-byte length and a one-byte precision, so the height
            // sits at i+5 and the width at i+7, both big-endian. Values are cut to 16 bits, so
            // 16385 is written as 0x40 0x01.
            jpeg[i + 5] = static_cast<char>((height >> 8) & 0xFF);
            jpeg[i + 6] = static_cast<char>(height & 0xFF);
            jpeg[i + 7] = static_cast<char>((width >> 8) & 0xFF);
            jpeg[i + 8] = static_cast<char>(width & 0xFF);
            break;
        }
    }
    return jpeg;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    // Alpha is not compared.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace testjpeg
