// Xvfb and openbox started for a benchmark, and the screen read through xcb.
#include "bench/common/virtualscreen.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::bench {

namespace {

// Where nothing of a window is painted, the screen shows this: no program paints it.
constexpr std::uint32_t RootColour = 0xFF00FF;

// xcb replies are allocated for the caller, who frees them; this pointer frees them with std::free
// when it goes.
template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template<typename Reply>
ReplyPointer<Reply> owned(Reply *reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

void sleepMilliseconds(int milliseconds)
{
    // Splits milliseconds for timespec: 1500 becomes 1 second and 500'000'000 nanoseconds.
    const timespec pause { milliseconds / 1000, (milliseconds % 1000) * 1'000'000L };
    nanosleep(&pause, nullptr);
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // only_if_exists is 0, so the server creates the atom if it is new; with no reply the result
    // is XCB_ATOM_NONE.
    const auto reply = owned(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
}

void stop(pid_t &process)
{
    // Values up to 0 cover a failed fork or a child already stopped; setting -1 afterwards makes a
    // second call do nothing.
    if (process <= 0)
        return;
    kill(process, SIGTERM);
    // Waiting reaps the child so it does not stay behind as a zombie.
    waitpid(process, nullptr, 0);
    process = -1;
}

} // namespace

long long monotonicMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Example: 3 seconds and 250'000 nanoseconds give 3'000'250 microseconds.
    return now.tv_sec * 1'000'000LL + now.tv_nsec / 1000;
}

double medianMilliseconds(std::vector<long long> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper middle: sorted {1000, 2000, 3000, 4000} gives index
    // 2, that is 3000 µs or 3.0 ms.
    return static_cast<double>(values[values.size() / 2]) / 1000.0;
}

VirtualScreen::VirtualScreen(const std::string &scratch)
{
    // Xvfb's -displayfd writes the display number it picked into the write end of this pipe.
    int numberPipe[2];
    if (pipe(numberPipe) != 0) {
        m_error = "no pipe";
        return;
    }
    m_server = fork();
    if (m_server == 0) {
        close(numberPipe[0]);
        const std::string fd = std::to_string(numberPipe[1]);
        const int log = open((scratch + "/xvfb.log").c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(log, STDERR_FILENO);
        // stderr goes to xvfb.log in scratch; if exec fails, the child ends with 127.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(numberPipe[1]);
    char number[16] = {};
    pollfd readable { numberPipe[0], POLLIN, 0 };
    // Waits up to 10 seconds for the number and reads at most 15 bytes, so the zeroed array stays
    // terminated for atoi.
    const bool told
        = poll(&readable, 1, 10'000) == 1 && read(numberPipe[0], number, sizeof number - 1) > 0;
    // Xvfb may write its number again later and ends when it cannot: the pipe stays open.
    m_numberPipe = numberPipe[0];
    if (!told) {
        m_error = "Xvfb did not start";
        return;
    }
    // Example: "1\n" gives atoi 1 and the display ":1".
    const std::string display = ":" + std::to_string(std::atoi(number));
    // Set before openbox is forked, so openbox and every program started later inherit it.
    setenv("DISPLAY", display.c_str(), 1);

    const std::string wm = scratch + "/wm";
    mkdir(wm.c_str(), 0700);
    m_windowManager = fork();
    if (m_windowManager == 0) {
        // The XDG folders point into scratch, so openbox keeps its configuration, cache and data
        // there.
        setenv("XDG_CONFIG_HOME", wm.c_str(), 1);
        setenv("XDG_CACHE_HOME", wm.c_str(), 1);
        setenv("XDG_DATA_HOME", wm.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
        _exit(127);
    }

    // The server may take a moment after naming its display before it answers.
    xcb_connection_t *connection = nullptr;
    // Up to 50 tries 100 ms apart, about 5 seconds; xcb_connect returns a connection object even
    // when it fails, so each failed one is disconnected.
    for (int tenth = 0; tenth < 50; ++tenth) {
        connection = xcb_connect(display.c_str(), nullptr);
        if (!xcb_connection_has_error(connection))
            break;
        xcb_disconnect(connection);
        connection = nullptr;
        sleepMilliseconds(100);
    }
    // Reached only when every try failed, since each failure resets connection to null.
    if (!connection) {
        m_error = "cannot reach " + display + " (Xvfb's log: " + scratch + "/xvfb.log)";
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t background[] = { RootColour };
    // Width and height 0 clear the root to its edges, so every place no window paints shows
    // RootColour.
    xcb_change_window_attributes(connection, m_root, XCB_CW_BACK_PIXEL, background);
    xcb_clear_area(connection, 0, m_root, 0, 0, 0, 0);
    xcb_flush(connection);

    // Openbox sets this property on the root once it manages the screen; the loop polls up to 100
    // times, 100 ms apart, for a 4-byte window value.
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    for (int tenth = 0; tenth < 100; ++tenth) {
        const auto reply = owned(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, m_root, check, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (reply && xcb_get_property_value_length(reply.get()) == 4) {
            // m_connection is set only here, so ok() is true only when both Xvfb and openbox
            // answered.
            m_connection = connection;
            m_clientList = atom(connection, "_NET_CLIENT_LIST");
            m_name = atom(connection, "_NET_WM_NAME");
            m_utf8 = atom(connection, "UTF8_STRING");
            return;
        }
        sleepMilliseconds(100);
    }
    // After the wait runs out the connection is dropped and ok() stays false.
    xcb_disconnect(connection);
    m_error = "openbox did not start";
}

VirtualScreen::~VirtualScreen()
{
    // Disconnects before the server is stopped, then stops openbox before Xvfb.
    if (m_connection)
        xcb_disconnect(m_connection);
    stop(m_windowManager);
    stop(m_server);
    // The pipe is closed only now, having stayed open so Xvfb could write its number again.
    if (m_numberPipe >= 0)
        close(m_numberPipe);
}

std::uint32_t VirtualScreen::windowTitled(const std::string &title) const
{
    // Asks for up to 1024 window IDs; the value length is in bytes, so dividing by 4 gives the
    // count of 32-bit IDs.
    const auto list = owned(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, m_root, m_clientList, XCB_ATOM_WINDOW, 0, 1024),
        nullptr));
    if (!list)
        return 0;
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / 4;
    for (int i = 0; i < count; ++i) {
        // Reads _NET_WM_NAME as UTF8_STRING, up to 256 four-byte units; windows without a reply
        // are skipped.
        const auto reply = owned(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, windows[i], m_name, m_utf8, 0, 256),
            nullptr));
        if (!reply)
            continue;
        const std::string text(
            static_cast<const char *>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
        // An exact, whole-string comparison; the first match in the client list wins.
        if (text == title)
            return windows[i];
    }
    return 0;
}

long VirtualScreen::screenPixel(std::uint32_t window, int x, int y) const
{
    // The pixel is read from the root at the translated point, so it is whatever the screen shows
    // there, including any window on top.
    return rootPoint(window, x, y) ? rootPixel(x, y) : -1;
}

bool VirtualScreen::rootPoint(std::uint32_t window, int &x, int &y) const
{
    // Both requests are sent before either reply is awaited, so they take one round trip.
    const auto attributesCookie = xcb_get_window_attributes(m_connection, window);
    const auto placeCookie = xcb_translate_coordinates(
        m_connection, window, m_root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    const auto attributes
        = owned(xcb_get_window_attributes_reply(m_connection, attributesCookie, nullptr));
    const auto place = owned(xcb_translate_coordinates_reply(m_connection, placeCookie, nullptr));
    // A window that is not viewable gives false even when the translation succeeded.
    if (!attributes || !place || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    x = place->dst_x;
    y = place->dst_y;
    return true;
}

long VirtualScreen::rootPixel(int x, int y) const
{
    // One pixel of the root in ZPixmap format, with every plane (~0U).
    const auto image = owned(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 1, 1, ~0U),
        nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 3)
        return -1;
    const std::uint8_t *data = xcb_get_image_data(image.get());
    // 24 bits of depth in 32-bit little-endian pixels: blue, green, red.
    return static_cast<long>(data[0]) | static_cast<long>(data[1]) << 8
        | static_cast<long>(data[2]) << 16;
}

} // namespace kv::bench
