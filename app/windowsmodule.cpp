#include "app/windowsmodule.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kv {

namespace {

// The module's path from the program's folder, as installed (given by the build).
constexpr char ModuleFromProgram[] = KV_WINDOWS_MODULE;

// The module's full path, found from the program's own file as its RUNPATH's $ORIGIN is.
// Not left to dlopen's search by file name: that searches the RUNPATH of whoever calls it,
// which a preloaded library wrapping dlopen (a sanitizer's) is.
std::string windowsModulePath()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without /proc, by file name: never a relative path, which would start at the working folder.
    if (error)
        return std::filesystem::path(ModuleFromProgram).filename().string();
    return (program.parent_path() / ModuleFromProgram).lexically_normal().string();
}

} // namespace

int runWindowsModule(const CommandLine &command, int &argc, char *argv[], std::FILE *errors)
{
    // Bound lazily and kept to the end, as the loader would have done had the program linked
    // the windows: the toolkit's threads and the windows' statics outlive any unloading.
    void *module = dlopen(windowsModulePath().c_str(), RTLD_LAZY | RTLD_LOCAL);
    void *entry = module ? dlsym(module, WindowsEntryName) : nullptr;
    if (!entry) {
        std::fprintf(errors, "kv330-vivido-vizid: cannot load the windows: %s\n", dlerror());
        return 1;
    }
    return reinterpret_cast<decltype(&kv330WindowsMain)>(entry)(command, argc, argv);
}

} // namespace kv
