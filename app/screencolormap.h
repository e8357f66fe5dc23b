// Every window of the program on the X screen's own colormap, so that screen captures that
// read a screen window by window and colormap by colormap see what the monitor shows.
#pragma once

#include <QObject>

namespace kv {

// On X, gives each native window of the program that uses the screen's default visual the
// screen's default colormap, from its creation on, instead of the private colormap the
// toolkit makes for it. The pixels are the same with either (true colour), but a capture
// that groups windows by colormap reads all of a private one through the program's lowest
// window, and where a higher window of the program covers that one the server hands back
// black: the readout, a dialog or a drop-down list is then black in the capture while the
// monitor shows it right. Does nothing elsewhere than on X. Owned by the application.
class ScreenColormap final : public QObject
{
    Q_OBJECT
public:
    // Call once, right after creating the application and before the first window.
    static void useForEveryWindow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ScreenColormap(QObject *application);
};

} // namespace kv
