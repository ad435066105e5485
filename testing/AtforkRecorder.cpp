// A shared object to preload (LD_PRELOAD) that tells which shared objects
// register fork handlers. glibc's pthread_atfork is linked into each object
// that calls it and hands the object's own handle to the exported
// __register_atfork, which this one replaces: every registration prints
// "atfork PATH" on standard error, PATH the file of the object that made
// it, then goes on to glibc's. Linux with glibc only.

#include <dlfcn.h>   // dlsym, dladdr
#include <unistd.h>  // write

#include <cstring>

namespace {

using Register = int (*)(void (*)(), void (*)(), void (*)(), void*);

void Say(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

extern "C" int __register_atfork(void (*prepare)(), void (*parent)(), void (*child)(), void* dso) {
  const Register next = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__register_atfork"));
  Dl_info info{};
  Say("atfork ");
  Say(dso != nullptr && dladdr(dso, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname
                                                                            : "(the program)");
  Say("\n");
  return next != nullptr ? next(prepare, parent, child, dso) : -1;
}
