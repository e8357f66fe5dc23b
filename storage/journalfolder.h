// The journal's folder moved from a name with spaces ("KV330 Vivido Vizid") to "kv330":
// the files of the old folder are moved over once, on the first start that finds them.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct JournalMove
{
    int moved = 0;
    // Files left where they were, each with the reason: a file of the same name already in
    // the new folder is never overwritten.
    std::vector<std::string> problems;
};

// Moves every file of oldFolder into newFolder (created when missing) and removes
// oldFolder once it is empty. Nothing happens when oldFolder does not exist.
JournalMove moveJournalFolder(const std::string &oldFolder, const std::string &newFolder);

} // namespace kv
