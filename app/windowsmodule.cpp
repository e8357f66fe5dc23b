#include "app/windowsmodule.h"

#include <dlfcn.h>

namespace kv {

int runWindowsModule(const CommandLine &command, int &argc, char *argv[], std::FILE *errors)
{
    // Bound lazily and kept to the end, as the loader would have done had the program linked
    // the windows: the toolkit's threads and the windows' statics outlive any unloading.
    void *module = dlopen(WindowsModuleFile, RTLD_LAZY | RTLD_LOCAL);
    void *entry = module ? dlsym(module, WindowsEntryName) : nullptr;
    if (!entry) {
        std::fprintf(errors, "kv330-vivido-vizid: cannot load the windows: %s\n", dlerror());
        return 1;
    }
    return reinterpret_cast<decltype(&kv330WindowsMain)>(entry)(command, argc, argv);
}

} // namespace kv
