// The process's resident memory, as the kernel counts it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace kv::bench {

// A line of /proc/self/status in kilobytes, as "VmRSS:", or -1 when it cannot be read.
inline long statusKilobytes(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
    }
    return -1;
}

// Resident memory now (VmRSS) in kilobytes, or -1 when it cannot be read.
inline long residentKilobytes() { return statusKilobytes("VmRSS:"); }

// The most resident memory so far (VmHWM) in kilobytes, or -1 when it cannot be read.
inline long peakResidentKilobytes() { return statusKilobytes("VmHWM:"); }

} // namespace kv::bench
