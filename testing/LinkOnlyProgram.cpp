// A program that links Quarn.Base and calls nothing of it unless asked: what
// loading the library costs a program that makes no key. Built once more
// without the library (QUARN_WITHOUT_LIBRARY) as the benchmark's baseline,
// a C++ program all the same: both take the C++ standard library (a
// std::runtime_error that no run throws), so that the difference between
// the two is the library alone.
//
//   quarn-link-only        returns 0 at once
//   quarn-link-only keys   prints a key of each kind, one a line: a fresh
//                          identity, a random and a time-ordered key, and the
//                          version 3 and version 5 keys of "www.example.com"
//                          in the DNS namespace

#include <stdexcept>

#if !defined(QUARN_WITHOUT_LIBRARY)
#include <Quarn/Identities.h>

#include <cstdio>
#include <cstring>
#endif

int main(int argc, char** argv) {
  if (argc > 2) throw std::runtime_error(argv[2]);
#if defined(QUARN_WITHOUT_LIBRARY)
  (void)argv;
#else
  if (argc == 2 && std::strcmp(argv[1], "keys") == 0) {
    const Quarn::Identity dns = Quarn::Identity::namespaceDns();
    const Quarn::Identity ids[] = {Quarn::Identity(), Quarn::Identity::random(),
                                   Quarn::Identity::timeOrdered(),
                                   Quarn::Identity::fromName(dns, "www.example.com",
                                                             Quarn::NameHash::Md5),
                                   Quarn::Identity::fromName(dns, "www.example.com")};
    for (const Quarn::Identity& id : ids) {
      char text[37];
      id.rfcString(text);
      std::printf("%s\n", text);
    }
  }
#endif
  return 0;
}
