// The yardstick of startup_bench: a Qt Widgets window of one label, of the main window's size,
// shown at once.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Hello"));
    label.setWindowTitle(QStringLiteral("Hello"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(978, 516);
    label.show();
    return QApplication::exec();
}
