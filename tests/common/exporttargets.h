// The places an export can be asked to write, made in a scratch folder, and a small file
// system without mounting one: a limit on the size of the files this process writes.
#pragma once

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::test {

// While it lives, a write that would make any file of this process larger than `bytes`
// fails with EFBIG, as a full disk fails it with ENOSPC. Files already larger are untouched.
class FileSizeLimit final
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_before) != 0)
            throw std::runtime_error("getrlimit");
        // The signal would end the test instead of failing the write.
        m_signalBefore = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0)
            throw std::runtime_error("setrlimit");
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signalBefore);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_before {};
    void (*m_signalBefore)(int) = SIG_DFL;
};

inline std::string fileBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void writeBytes(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The names in a folder, sorted: what a failed export may have left behind.
inline std::vector<std::string> folderEntries(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What stands at the export's path before it runs.
enum class TargetKind {
    Missing, // nothing: a new file
    RegularFile, // an older export, its bytes to be kept on failure
    Fifo, // a named pipe with a reader, so a write into it would not block
    LinkToFile, // a symbolic link to an older export in another folder
};

// A target made in `folder`: the path to export to, and the file that holds the old bytes
// (the link's target for a link).
struct PreparedTarget
{
    std::filesystem::path path;
    std::filesystem::path file;
    int fifoReader = -1;

    PreparedTarget() = default;
    PreparedTarget(const PreparedTarget &) = delete;
    PreparedTarget &operator=(const PreparedTarget &) = delete;
    ~PreparedTarget()
    {
        if (fifoReader >= 0)
            ::close(fifoReader);
    }
};

inline constexpr const char *OldExportBytes = "older export, kept byte for byte\r\n";

inline void prepareTarget(PreparedTarget &target, TargetKind kind,
                          const std::filesystem::path &folder, const std::string &name)
{
    target.path = folder / name;
    target.file = target.path;
    switch (kind) {
    case TargetKind::Missing:
        break;
    case TargetKind::RegularFile:
        writeBytes(target.path, OldExportBytes);
        ::chmod(target.path.c_str(), 0640);
        break;
    case TargetKind::Fifo:
        if (::mkfifo(target.path.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo");
        target.fifoReader = ::open(target.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        break;
    case TargetKind::LinkToFile:
        std::filesystem::create_directory(folder / "reports");
        target.file = folder / "reports" / name;
        writeBytes(target.file, OldExportBytes);
        ::chmod(target.file.c_str(), 0640);
        std::filesystem::create_symlink(std::filesystem::path("reports") / name, target.path);
        break;
    }
}

} // namespace kv::test
