// The yardstick of pixels_bench: a plain QLabel window whose colour changes when a message
// arrives on a socket, lime green for "g" and red for anything else.
//
//   pixels_label <descriptor of a connected socket>
#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>

#include <cstdlib>
#include <sys/socket.h>

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    const int socket = std::atoi(argv[1]);
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("0.00"));
    label.setWindowTitle(QStringLiteral("Yardstick"));
    label.setAlignment(Qt::AlignCenter);
    label.setAutoFillBackground(true);
    // Below the program's main window, beside its readout: nothing covers it.
    label.setGeometry(100, 600, 400, 300);
    QSocketNotifier arrivals(socket, QSocketNotifier::Read);
    QObject::connect(&arrivals, &QSocketNotifier::activated, &label, [&label, socket] {
        char message[16];
        const ssize_t length = recv(socket, message, sizeof message, MSG_DONTWAIT);
        if (length == 0)
            QApplication::quit();
        if (length <= 0)
            return;
        QPalette colours = label.palette();
        colours.setColor(QPalette::Window,
                         message[0] == 'g' ? QColor(0, 255, 0) : QColor(255, 0, 0));
        label.setPalette(colours);
    });
    label.show();
    return QApplication::exec();
}
