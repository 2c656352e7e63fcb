#include "cli/RenderModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#ifndef PLYSTACK_RENDER_MODULE_NAME
#define PLYSTACK_RENDER_MODULE_NAME "plystack-render.so"
#endif
#ifndef PLYSTACK_RENDER_MODULE_INSTALLED
#define PLYSTACK_RENDER_MODULE_INSTALLED "../lib/plystack/plystack-render.so"
#endif

namespace {

// The folder of the running program, from /proc/self/exe.
std::string ProgramFolder() {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  std::string path(buf.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

struct TLoaded {
  const TRenderModule* module = nullptr;
  std::string error;
};

TLoaded Load() {
  TLoaded r;
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    r.error = "cannot find the folder of the running program";
    return r;
  }
  std::string reasons;
  for (const std::string& path : {folder + "/" + PLYSTACK_RENDER_MODULE_NAME,
                                  folder + "/" + PLYSTACK_RENDER_MODULE_INSTALLED}) {
    if (access(path.c_str(), R_OK) != 0) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      reasons += std::string(why ? why : path.c_str()) + "; ";
      continue;
    }
    using TEntry = const TRenderModule* (*)();
    auto entry = reinterpret_cast<TEntry>(dlsym(handle, kRenderModuleEntry));
    const TRenderModule* m = entry ? entry() : nullptr;
    if (!m || m->version != kRenderModuleVersion) {
      reasons += path + " is not a picture module of this version; ";
      dlclose(handle);
      continue;
    }
    r.module = m;  // stays loaded for the rest of the process
    return r;
  }
  r.error = reasons.empty() ? std::string("the picture module ") + PLYSTACK_RENDER_MODULE_NAME +
                                  " is not installed beside " + folder
                            : reasons.substr(0, reasons.size() - 2);
  return r;
}

}  // namespace

const TRenderModule* LoadRenderModule(std::string& error) {
  static const TLoaded loaded = Load();
  error = loaded.error;
  return loaded.module;
}
