// A pipe whose only job is to wake a thread that sleeps in poll().
#pragma once

#include "base/uniquefd.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

class WakePipe final
{
public:
    // Opens a new pipe in place of an earlier one: 0, or the errno of the failure.
    int open()
    {
        int ends[2] = { -1, -1 };
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return errno;
        m_read.reset(ends[0]);
        m_write.reset(ends[1]);
        return 0;
    }
    void close()
    {
        m_read.reset();
        m_write.reset();
    }

    // Poll this for POLLIN: it becomes readable at the first wake() and stays so.
    int readFd() const { return m_read.get(); }
    // Any thread.
    void wake() const
    {
        const char byte = 'x';
        while (::write(m_write.get(), &byte, 1) < 0 && errno == EINTR) { }
    }

private:
    UniqueFd m_read;
    UniqueFd m_write;
};

} // namespace kv
