// Writing a file through a temporary file beside it.
#include "storage/filereplacement.h"

#include "base/errortext.h"
#include "base/writeall.h"
#include "storage/directorysync.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

namespace fs = std::filesystem;

// The file a path names once its symbolic links are followed, so that the link itself is
// kept; a link to nowhere gives the place it points to, where the file is then made. A chain
// too long (or a loop) gives the last link reached, which open() then refuses.
std::string followLinks(const std::string &path)
{
    fs::path current(path);
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status
        { };
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current.string();
        std::error_code error;
        const fs::path next = fs::read_symlink(current, error);
        if (error)
            return current.string();
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current.string();
}

const char *kindOfFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISLNK(mode))
        return "a symbolic link that cannot be followed";
    return "not a regular file";
}

std::string folderOf(const std::string &file)
{
    const fs::path folder = fs::path(file).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

std::string temporaryNameFor(const std::string &target, std::mt19937 &random)
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    return (fs::path(folderOf(target))
            / ("." + fs::path(target).filename().string() + "." + std::to_string(::getpid()) + "."
               + suffix + ".part"))
        .string();
}

} // namespace

FileReplacement::FileReplacement(std::string path, ExistingFile existing)
    : m_path(std::move(path))
    , m_existing(existing)
{
}

FileReplacement::~FileReplacement() { removeTemporary(); }

void FileReplacement::removeTemporary()
{
    m_fd.reset();
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool FileReplacement::fail(int error, std::string_view what)
{
    if (m_errorNumber != 0)
        return false;
    m_errorNumber = error != 0 ? error : EIO;
    m_error = what.empty() ? errorText(m_path, m_errorNumber) : m_path + ": " + std::string(what);
    removeTemporary();
    return false;
}

bool FileReplacement::open()
{
    struct stat status
    { };
    if (m_existing == ExistingFile::Keep) {
        // A new file only: even a link to nowhere at that name is somebody's.
        if (::lstat(m_path.c_str(), &status) == 0)
            return fail(EEXIST);
        m_target = m_path;
    } else {
        m_target = followLinks(m_path);
        if (::lstat(m_target.c_str(), &status) == 0) {
            if (!S_ISREG(status.st_mode)) {
                // Replacing a device or a pipe by a file would break whatever uses it.
                return fail(EINVAL,
                            std::string("is ") + kindOfFile(status.st_mode)
                                + ", not a regular file; it is left as it is");
            }
            m_exists = true;
            m_mode = status.st_mode & 07777;
            m_owner = status.st_uid;
            m_group = status.st_gid;
        } else if (errno != ENOENT) {
            return fail(errno);
        }
    }

    std::mt19937 random(std::random_device {}());
    int error = EEXIST;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
        m_temporary = temporaryNameFor(m_target, random);
        if ((error = refusedBySeam(FileWriteStep::CreateTemporary)) != 0)
            break;
        m_fd.reset(::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        error = m_fd ? 0 : errno;
    }
    if (error != 0) {
        m_temporary.clear();
        return fail(error);
    }
    if (m_exists) {
        // Same owner where allowed (it only differs when an administrator exports).
        if ((m_owner != ::geteuid() || m_group != ::getegid())
            && ::fchown(m_fd.get(), m_owner, m_group) != 0) {
            // Not allowed for an ordinary user: the file then belongs to whoever wrote it.
        }
        if (::fchmod(m_fd.get(), m_mode) != 0)
            return fail(errno);
    }
    return true;
}

bool FileReplacement::write(std::string_view data)
{
    if (failed())
        return false;
    if (!m_fd)
        return fail(EBADF);
    if (const int refused = refusedBySeam(FileWriteStep::Write))
        return fail(refused);
    if (const int error = writeAll(m_fd.get(), data))
        return fail(error);
    return true;
}

bool FileReplacement::commit()
{
    if (failed())
        return false;
    if (!m_fd)
        return fail(EBADF);
    if (const int refused = refusedBySeam(FileWriteStep::Sync))
        return fail(refused);
    if (::fsync(m_fd.get()) != 0)
        return fail(errno);
    if (const int closeError = m_fd.close())
        return fail(closeError);

    if (const int refused = refusedBySeam(FileWriteStep::Rename))
        return fail(refused);
    if (m_existing == ExistingFile::Keep) {
        int error = 0;
        if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE)
            != 0)
            error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // A file system without that kind of rename: a second name fails the same way
            // when the name is taken.
            error = ::link(m_temporary.c_str(), m_target.c_str()) == 0 ? 0 : errno;
            if (error == 0)
                ::unlink(m_temporary.c_str());
        }
        if (error != 0)
            return fail(error);
    } else {
        // Something else may have taken the name since open(): still never replace it.
        struct stat status
        { };
        if (::lstat(m_target.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
            return fail(EINVAL,
                        std::string("is ") + kindOfFile(status.st_mode)
                            + ", not a regular file; it is left as it is");
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            return fail(errno);
    }
    m_temporary.clear();
    syncDirectory(folderOf(m_target));
    return true;
}

std::string replaceFileContents(const std::string &path, std::string_view contents,
                                ExistingFile existing)
{
    FileReplacement file(path, existing);
    if (file.open() && file.write(contents) && file.commit())
        return {};
    return file.error();
}

} // namespace kv
