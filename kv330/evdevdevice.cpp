// The few ioctls of a Linux input device.
#include "kv330/evdevdevice.h"

#include "base/errortext.h"

#include <linux/input.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>

namespace kv {

namespace {

// An ioctl the device does not know: it is some other kind of file, now and later.
bool isWrongKind(int error) { return error == ENOTTY || error == EINVAL; }

} // namespace

OpenedInputDevice openInputDevice(const std::string &path)
{
    OpenedInputDevice opened;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        opened.error = errorText("cannot open " + path, errno);
        return opened;
    }
    struct stat info
    { };
    if (fstat(fd.get(), &info) != 0) {
        opened.error = errorText("cannot examine " + path, errno);
        return opened;
    }
    if (S_ISCHR(info.st_mode)) {
        int version = 0;
        if (ioctl(fd.get(), EVIOCGVERSION, &version) != 0) {
            if (isWrongKind(errno)) {
                opened.error = path + " is not an input event device (/dev/input/event*)";
                opened.lasting = true;
            } else {
                opened.error = errorText("cannot ask " + path + " for its version", errno);
            }
            return opened;
        }
        // Each event carries the kernel's time of the change; on the clock the program's
        // wall clock reads, so it converts like a reading taken now.
        int clock = CLOCK_REALTIME;
        if (ioctl(fd.get(), EVIOCSCLOCKID, &clock) != 0) {
            opened.lasting = isWrongKind(errno);
            opened.error = errorText("cannot set the event clock of " + path, errno);
            return opened;
        }
        opened.isDevice = true;
    } else if (!S_ISFIFO(info.st_mode)) {
        opened.error = path + " is neither an input event device nor a FIFO";
        opened.lasting = true;
        return opened;
    }
    opened.fd = std::move(fd);
    return opened;
}

std::optional<std::string> grabInputDevice(int fd)
{
    if (ioctl(fd, EVIOCGRAB, 1) != 0)
        return errorText(errno);
    return std::nullopt;
}

std::optional<KeyStates> queryInputKeys(int fd, int key1, int key2)
{
    std::array<unsigned char, KEY_MAX / 8 + 1> bits {};
    if (ioctl(fd, EVIOCGKEY(bits.size()), bits.data()) < 0)
        return std::nullopt;
    auto pressed = [&bits](int key) {
        return key >= 0 && key <= KEY_MAX
            && (bits[static_cast<std::size_t>(key / 8)] & (1u << (key % 8))) != 0;
    };
    return KeyStates { pressed(key1), pressed(key2) };
}

} // namespace kv
