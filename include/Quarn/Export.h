// QUARN_EXPORT marks the library's public interface; everything else in the
// shared library is hidden. QUARN_BUILDING is defined while the library itself
// is compiled; QUARN_STATIC by programs that link its objects statically.

#ifndef QUARN_EXPORT_H_
#define QUARN_EXPORT_H_

#if defined(QUARN_STATIC)
#define QUARN_EXPORT
#elif defined(_WIN32)
#if defined(QUARN_BUILDING)
#define QUARN_EXPORT __declspec(dllexport)
#else
#define QUARN_EXPORT __declspec(dllimport)
#endif
#else
#define QUARN_EXPORT __attribute__((visibility("default")))
#endif

#endif  // QUARN_EXPORT_H_
