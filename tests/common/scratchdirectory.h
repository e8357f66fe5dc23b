// A fresh temporary directory for one test or benchmark, removed afterwards even if the
// test left parts of it write-protected.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kv::test {

class ScratchDirectory final
{
public:
    explicit ScratchDirectory(const std::string &prefix = "kv330",
                              const std::filesystem::path &parent
                              = std::filesystem::temp_directory_path())
    {
        std::string pattern = (parent / (prefix + ".XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        m_path = pattern;
    }
    ~ScratchDirectory()
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto &entry : fs::recursive_directory_iterator(m_path, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    // In /tmp whatever TMPDIR says, since a socket's path must fit in 108 bytes.
    static ScratchDirectory forSockets() { return ScratchDirectory("kv330-test", "/tmp"); }

    const std::filesystem::path &path() const { return m_path; }
    std::string file(const std::string &name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace kv::test
