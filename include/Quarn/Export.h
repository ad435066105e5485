// QUARN_EXPORT marks the library's public interface; everything else in the
// shared library is hidden. QUARN_BUILDING is defined while the library itself
// is compiled; QUARN_STATIC by programs that link its objects statically.
// QUARN_INLINE_EXPORT marks an inline member of an exported class that the
// shared library exports all the same, for programs built when it was not
// inline: the library hides its inline functions unless told (on Windows the
// class's export covers it, or the member's own for a constexpr one, and the
// library's unit that holds the copy is compiled to keep it).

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

#if defined(_WIN32)
#if defined(QUARN_BUILDING) && !defined(QUARN_STATIC)
// The class's export does not reach a constexpr member (GCC): the member's
// own does. Programs see no mark (an imported inline function would only
// draw a warning).
#define QUARN_INLINE_EXPORT __declspec(dllexport)
#else
#define QUARN_INLINE_EXPORT
#endif
#else
#define QUARN_INLINE_EXPORT QUARN_EXPORT
#endif

#endif  // QUARN_EXPORT_H_
