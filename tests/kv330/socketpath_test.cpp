// Where the controller socket lives: the path rules, and the private folder in /tmp that is
// made owner-only and checked on every use.
#include "kv330/socketpath.h"
#include "tests/common/casename.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

// Inputs to resolveSocketLocation() and the location expected from them. privateDirectory is empty
// when no folder needs checking.
struct LocationCase
{
    const char *name;
    const char *override;
    const char *runtimeDir;
    uid_t uid;
    std::string path;
    std::string privateDirectory;
};

class SocketLocationTest : public ::testing::TestWithParam<LocationCase>
{ };

TEST_P(SocketLocationTest, Resolves)
{
    const LocationCase &c = GetParam();
    const kv::SocketLocation location = kv::resolveSocketLocation(c.override, c.runtimeDir, c.uid);
    EXPECT_EQ(location.path, c.path);
    EXPECT_EQ(location.privateDirectory, c.privateDirectory);
}

// A non-empty override is used as given. Otherwise a non-empty runtime directory gets kv330.sock,
// with no doubled slash. Otherwise the path falls back to /tmp/kv330-<uid>, the only case with a
// private folder to check. nullptr and "" behave alike.
INSTANTIATE_TEST_SUITE_P(
    Paths, SocketLocationTest,
    ::testing::Values(LocationCase { "OverrideWins", "/tmp/mine.sock", "/run/user/1000", 1000,
                                     "/tmp/mine.sock", "" },
                      LocationCase { "RuntimeDir", nullptr, "/run/user/1000", 1000,
                                     "/run/user/1000/kv330.sock", "" },
                      LocationCase { "RuntimeDirWithSlash", "", "/run/user/7/", 7,
                                     "/run/user/7/kv330.sock", "" },
                      LocationCase { "EmptyOverrideFallsBack", "", "", 1000,
                                     "/tmp/kv330-1000/kv330.sock", "/tmp/kv330-1000" },
                      LocationCase { "NothingSet", nullptr, nullptr, 0, "/tmp/kv330-0/kv330.sock",
                                     "/tmp/kv330-0" }),
    kv::test::CaseName());

// What is at the folder's path before the check, made in a scratch folder.
struct FolderCase
{
    const char *name;
    // Sets up the folder's path before the check; when it is empty, nothing is at the path.
    std::function<void(const std::string &folder)> prepare;
    // Whether the check may make the folder when it is missing.
    bool create;
    bool otherOwner; // the folder belongs to someone else
    const char *reason; // part of the refusal; empty when the folder is fine
};

class PrivateDirectoryTest : public ::testing::TestWithParam<FolderCase>
{ };

TEST_P(PrivateDirectoryTest, IsAFolderOfTheUsersAloneOrRefusedWithTheReason)
{
    const FolderCase &c = GetParam();
    const kv::test::ScratchDirectory scratch;
    // Named like the /tmp folder the program uses, but placed in a scratch folder.
    const std::string folder = scratch.file("kv330-" + std::to_string(getuid()));
    // A case may change the process's umask: the cases after it get it back.
    const mode_t savedUmask = umask(022);
    umask(savedUmask);
    if (c.prepare)
        c.prepare(folder);
    uid_t owner = getuid();
    if (c.otherOwner) {
        // Root can give the folder away for real; anyone else asks for another owner.
        if (geteuid() == 0)
            ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        else
            owner = getuid() + 1;
    }
    const std::optional<std::string> refusal = kv::checkPrivateDirectory(folder, owner, c.create);
    umask(savedUmask);
    // An empty reason means the folder must pass: it is a real folder with exactly 0700 in all
    // mode bits, special bits included.
    if (std::string(c.reason).empty()) {
        // The streamed message is only built when the assertion fails, so refusal is only
        // dereferenced when it holds a value.
        EXPECT_FALSE(refusal) << *refusal;
        struct stat info
        { };
        ASSERT_EQ(lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    } else {
        ASSERT_TRUE(refusal);
        EXPECT_NE(refusal->find(folder), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find(c.reason), std::string::npos) << *refusal;
    }
}

// chmod sets the exact mode, sticky bit included, which mkdir's umask-reduced mode would not. The
// ASSERTs return only from this helper.
void folderWithMode(const std::string &folder, mode_t mode)
{
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), mode), 0);
}

// With a 0277 umask, a folder made with 0700 would get 0500, so the check must still leave it at
// 0700. Folders that already exist with a wrong mode are refused even when create is set.
INSTANTIATE_TEST_SUITE_P(
    Folders, PrivateDirectoryTest,
    ::testing::Values(
        FolderCase { "MissingIsCreated", {}, true, false, "" },
        FolderCase { "MissingAndNotToBeCreated", {}, false, false, "No such file or directory" },
        FolderCase { "CreatedDespiteAStrictUmask", [](const std::string &) { umask(0277); }, true,
                     false, "" },
        FolderCase { "OursAlready", [](const std::string &f) { folderWithMode(f, 0700); }, true,
                     false, "" },
        FolderCase { "ReadableByOthers", [](const std::string &f) { folderWithMode(f, 0755); },
                     true, false, "has mode 0755 but must be 0700" },
        FolderCase { "WritableByTheGroup", [](const std::string &f) { folderWithMode(f, 0770); },
                     false, false, "has mode 0770" },
        FolderCase { "StickyBitSet", [](const std::string &f) { folderWithMode(f, 01700); }, true,
                     false, "has mode 1700" },
        FolderCase { "SymbolicLinkToAFolderOfOurs",
                     [](const std::string &f) {
                         // The link points to a valid 0700 folder of ours, yet it is still refused
                         // because the path itself is a link.
                         folderWithMode(f + ".real", 0700);
                         ASSERT_EQ(symlink((f + ".real").c_str(), f.c_str()), 0);
                     },
                     true, false, "is a symbolic link" },
        FolderCase { "DanglingSymbolicLink",
                     [](const std::string &f) {
                         // The link's target does not exist, and it is refused for being a link,
                         // not for being missing.
                         ASSERT_EQ(symlink((f + ".nowhere").c_str(), f.c_str()), 0);
                     },
                     true, false, "is a symbolic link" },
        FolderCase { "PlainFile", [](const std::string &f) { std::ofstream(f) << "x"; }, true,
                     false, "is not a folder" },
        FolderCase { "AnotherUsersFolder", [](const std::string &f) { folderWithMode(f, 0700); },
                     true, true, "belongs to another user" }),
    kv::test::CaseName());

} // namespace
