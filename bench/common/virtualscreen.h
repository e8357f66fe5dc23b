// A virtual display of its own for the benchmarks that time pixels: Xvfb with openbox on it,
// and the few questions those benchmarks ask of the screen (which window has a title, the
// colour of one of its pixels as the screen shows it). Plain xcb: the benchmark must not
// share a toolkit with the programs it times.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct xcb_connection_t;

namespace kv::bench {

class VirtualScreen final
{
public:
    // Starts Xvfb (1280 x 1024 x 24, the root a colour no window paints) and openbox, with
    // their files under scratch, and sets DISPLAY for the programs started afterwards.
    // ok() says whether both run.
    explicit VirtualScreen(const std::string &scratch);
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen &) = delete;
    VirtualScreen &operator=(const VirtualScreen &) = delete;

    bool ok() const { return m_connection != nullptr; }
    const std::string &error() const { return m_error; }

    // The managed top-level window titled exactly title, 0 while there is none.
    std::uint32_t windowTitled(const std::string &title) const;

    // The screen's pixel at (x, y) of window's client area as 0xRRGGBB, read from the root
    // (what the monitor shows); -1 while the window is not on the screen.
    long screenPixel(std::uint32_t window, int x, int y) const;

    // Where (x, y) of window's client area lies on the root, as (x, y); false while the
    // window is not on the screen.
    bool rootPoint(std::uint32_t window, int &x, int &y) const;

    // The screen's pixel at (x, y) of the root, as 0xRRGGBB.
    long rootPixel(int x, int y) const;

private:
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    int m_numberPipe = -1;
    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_clientList = 0;
    std::uint32_t m_name = 0;
    std::uint32_t m_utf8 = 0;
    std::string m_error;
};

// Microseconds of the monotonic clock.
long long monotonicMicroseconds();

// The median of values (taken by copy), in milliseconds when they are microseconds.
double medianMilliseconds(std::vector<long long> values);

} // namespace kv::bench
