// Prepares the controller library and ends: the library must remove its socket by itself.
#include "kv330/kv330api.h"

#include <cstdlib>
#include <sys/stat.h>

int main()
{
    if (KV130_alloc() != KV130_OK)
        return 2;
    struct stat info
    { };
    const char *path = std::getenv("KV330_SOCKET");
    return (path && stat(path, &info) == 0 && S_ISSOCK(info.st_mode)) ? 0 : 3;
}
