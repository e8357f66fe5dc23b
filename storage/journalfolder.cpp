/*
 * Moves each entry of the old journal folder into the new one by renaming it, and keeps a message
 * for every entry left behind. An entry whose name already exists in the new folder is not
 * touched, since a rename would replace that file. The old folder goes only when nothing stayed in
 * it, so a partly failed move never loses files.
 */
#include "storage/journalfolder.h"

#include <filesystem>
#include <system_error>

namespace kv {

namespace fs = std::filesystem;

JournalMove moveJournalFolder(const std::string &oldFolder, const std::string &newFolder)
{
    JournalMove result;
    std::error_code error;
    // A missing old folder, or one whose type cannot be read, gives zero moved and no problems.
    if (!fs::is_directory(oldFolder, error))
        return result;
    fs::create_directories(newFolder, error);
    if (error) {
        result.problems.push_back("cannot create " + newFolder + ": " + error.message());
        return result;
    }
    for (const fs::directory_entry &entry : fs::directory_iterator(oldFolder, error)) {
        const fs::path target = fs::path(newFolder) / entry.path().filename();
        std::error_code moveError;
        // symlink_status also counts a dangling link at the target as existing, so a rename over
        // it is never tried.
        if (fs::exists(fs::symlink_status(target, moveError))) {
            result.problems.push_back(entry.path().string() + " is kept: " + target.string()
                                      + " exists");
            continue;
        }
        fs::rename(entry.path(), target, moveError);
        if (moveError)
            result.problems.push_back("cannot move " + entry.path().string() + ": "
                                      + moveError.message());
        else
            ++result.moved;
    }
    // `error` holds what listing the old folder reported, so this problem is separate from the
    // per-entry ones.
    if (error)
        result.problems.push_back("cannot read " + oldFolder + ": " + error.message());
    // Only an empty folder is removed; what could not be moved stays with it.
    fs::remove(oldFolder, error);
    return result;
}

} // namespace kv
