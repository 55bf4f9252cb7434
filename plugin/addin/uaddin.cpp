#include "plugin/addin/uaddin.h"

#include "platform/channelbridge/classicbridge.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kPluginFileName = "krvrdpplugin.so";

// ---- The plug-in library ------------------------------------------------------------------

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Loaded once for the life of the process, like the plug-in's own GUI thread.
PVIRTUALCHANNELENTRY pluginEntry() {
    static PVIRTUALCHANNELENTRY entry = [] {
        const char* path = AddinPluginPath();
        void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "libKRVRdp-client: cannot load %s: %s\n", path, dlerror());
            return PVIRTUALCHANNELENTRY(nullptr);
        }
        auto found =
            reinterpret_cast<PVIRTUALCHANNELENTRY>(dlsym(library, CHANNEL_EXPORT_FUNC_NAME));
        if (!found)
            std::fprintf(stderr, "libKRVRdp-client: %s has no %s\n", path,
                         CHANNEL_EXPORT_FUNC_NAME);
        return found;
    }();
    return entry;
}

} // namespace

const char* AddinPluginPath() {
    static const std::string path = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&AddinPluginPath), &info) && info.dli_fname) {
            const std::string beside = folderOf(info.dli_fname) + '/' + kPluginFileName;
            if (access(beside.c_str(), R_OK) == 0)
                return beside;
        }
        return std::string(KRV_INSTALL_DIR) + '/' + kPluginFileName;
    }();
    return path.c_str();
}

extern "C" BOOL VCAPITYPE VirtualChannelEntryEx(PCHANNEL_ENTRY_POINTS_EX pEntryPointsEx,
                                                PVOID pInitHandle) {
    if (!pEntryPointsEx || pEntryPointsEx->cbSize < sizeof(CHANNEL_ENTRY_POINTS_EX))
        return FALSE;
    return krv::EnterClassicPlugin(pluginEntry(), pEntryPointsEx, pInitHandle);
}
