// A walk through Quarn.Base: fresh identities, their three text forms, and
// the same identity built back from each form.

#include <Quarn/Base.h>

#include <cstdio>

int main() {
  for (int i = 0; i < 3; ++i) {
    const Quarn::Identity id;  // fresh from the generator

    unsigned char key[16];
    char text[37];
    char base64[23];
    int ints[4];
    id.key(key);
    id.string(text);
    id.base64(base64);
    Quarn::KeyToInts(key, ints);

    std::printf("identity %d\n", i + 1);
    std::printf("  hyphenated  %s\n", text);
    std::printf("  base64      %s\n", base64);
    std::printf("  integers    %d,%d,%d,%d\n", ints[0], ints[1], ints[2], ints[3]);

    // Each text form gives the same identity back.
    unsigned char fromInts[16];
    Quarn::KeyFromInts(ints, fromInts);
    const bool same = Quarn::Identity(text) == id && Quarn::Identity(base64) == id &&
                      Quarn::Identity(fromInts) == id;
    std::printf("  read back   %s\n", same ? "equal from every form" : "MISMATCH");
    if (!same) return 1;
  }
  return 0;
}
