// picturemaker: draws the program's pictures and icon and writes them into a folder.
//   picturemaker <folder>
#include "tools/picturemaker/appicon.h"
#include "tools/picturemaker/devicepictures.h"
#include "tools/picturemaker/monitorpictures.h"
#include "widgets/jpegdecoder.h"
#include "widgets/jpegencoder.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <functional>

namespace {

constexpr int JpegQuality = 90;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size() && file.flush();
}

// Writes a baseline JPEG and reads its header back, so a wrong size never gets committed.
bool writeJpeg(const QString &path, const QImage &image)
{
    const std::optional<QByteArray> jpeg = kv::encodeJpeg(image, JpegQuality);
    // Both checks must pass before the file is touched: encoding can fail, and the header read
    // back must give the image's own size, e.g. a 287 x 142 touchpad picture must decode as 287 x
    // 142.
    return jpeg && kv::readJpegSize(*jpeg) == image.size() && writeFile(path, *jpeg);
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt reads the platform when QGuiApplication is constructed, so this must come first;
    // offscreen lets the tool run without a display, and a platform the caller set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList arguments = QGuiApplication::arguments();
    // Qt's argument list includes the program name, so exactly one folder gives a size of two.
    if (arguments.size() != 2) {
        err << "usage: picturemaker <folder>\n";
        return 2;
    }
    const QDir folder(arguments.at(1));
    // mkpath creates the folder with any missing parents, and it also succeeds when the folder
    // already exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        err << "cannot create " << folder.path() << "\n";
        return 1;
    }

    using namespace kv::picturemaker;
    // Each entry pairs an output name with the function that draws it; the lambdas fix the
    // readout's colours and text.
    const std::pair<const char *, std::function<QImage()>> jpegs[] = {
        { "touchpad.jpg", touchpadPicture },
        { "startingblock.jpg", startingBlockPicture },
        { "startsystem.jpg", startSystemPicture },
        { "pushbutton.jpg", pushButtonPicture },
        { "controller.jpg", controllerPicture },
        { "monitor-empty.jpg", emptyMonitorPicture },
        { "monitor-acceptable.jpg",
          [] {
              return readoutMonitorPicture(QColor(0, 255, 0), Qt::black, QStringLiteral("0.30"));
          } },
        { "monitor-early.jpg",
          [] {
              return readoutMonitorPicture(QColor(255, 0, 0), Qt::white, QStringLiteral("0.05"));
          } },
    };
    bool ok = true;
    // A failure is printed and remembered but does not stop the run, so every picture is still
    // attempted and the exit status is 1 if any one failed.
    const auto report = [&](const QString &name, bool written) {
        if (!written) {
            err << "cannot write " << folder.filePath(name) << "\n";
            ok = false;
        }
    };
    for (const auto &[name, draw] : jpegs) {
        const QString fileName = QString::fromLatin1(name);
        report(fileName, writeJpeg(folder.filePath(fileName), draw()));
    }
    // QImage::save picks the format from the file suffix, here PNG, at 256 and 48 pixels.
    report(QStringLiteral("icon.png"),
           appIcon(256).save(folder.filePath(QStringLiteral("icon.png"))));
    report(QStringLiteral("icon-48.png"),
           appIcon(48).save(folder.filePath(QStringLiteral("icon-48.png"))));
    report(QStringLiteral("icon.svg"),
           writeFile(folder.filePath(QStringLiteral("icon.svg")), appIconSvg()));
    return ok ? 0 : 1;
}
