// The yardstick of the headless paths: a bare QCoreApplication that exits at once.
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    return 0;
}
