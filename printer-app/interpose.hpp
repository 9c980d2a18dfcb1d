// The definition of a library function that the application provides itself, so that its own
// version can call the library's.
#pragma once

#include <dlfcn.h>

namespace inkless::app {

template <class F>
F next_definition(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace inkless::app
