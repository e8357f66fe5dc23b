// The process's resident memory, as the kernel counts it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace kv::bench {

// VmRSS in kilobytes, or -1 when it cannot be read.
inline long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

} // namespace kv::bench
