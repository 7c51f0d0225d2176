// Shared libraries loaded while the program runs, at the first use of what
// they serve, so that a run that never needs one never maps it: each is
// opened by its soname, its functions looked up by name. A library whose
// functions are kept stays loaded while the program runs.
#pragma once

#include <dlfcn.h>

namespace quaymark {

// The library `soname`, its symbols bound at once and kept to itself; null
// when it is missing or cannot be loaded.
inline void* OpenLibrary(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// Sets `function` to the function `name` of `library`; false when it has
// none by that name.
template <typename Function>
bool Resolve(void* library, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(dlsym(library, name));
  return function != nullptr;
}

// Unloads a library none of whose functions is kept.
inline void CloseLibrary(void* library) { dlclose(library); }

}  // namespace quaymark
