// Not part of the interface: the feature tests of the installed headers,
// each decided once here. Everything else tests these macros, never
// compiler, processor or library names.

#ifndef QUARN_INTERNAL_CONFIG_H_
#define QUARN_INTERNAL_CONFIG_H_

#if defined(__has_include)
#if __has_include(<version>)
#include <version>  // the standard library's feature-test macros
#endif
#endif

// QUARN_INTERNAL_GNU: GCC or Clang (MinGW too), with GNU attributes and
// builtins.
#if defined(__GNUC__) || defined(__clang__)
#define QUARN_INTERNAL_GNU 1
#endif

// The byte order, where known while compiling: QUARN_INTERNAL_LITTLE_ENDIAN
// or QUARN_INTERNAL_BIG_ENDIAN; with neither, the code works byte by byte.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QUARN_INTERNAL_LITTLE_ENDIAN 1
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define QUARN_INTERNAL_BIG_ENDIAN 1
#elif defined(_WIN32)
#define QUARN_INTERNAL_LITTLE_ENDIAN 1
#endif

// QUARN_INTERNAL_HAVE_IS_CONSTANT_EVALUATED: whether code can tell a constant
// evaluation from a run (std::is_constant_evaluated, or the builtin every
// supported compiler has in C++17 too).
#if defined(__cpp_lib_is_constant_evaluated)
#define QUARN_INTERNAL_HAVE_IS_CONSTANT_EVALUATED 1
#elif defined(__has_builtin)
#if __has_builtin(__builtin_is_constant_evaluated)
#define QUARN_INTERNAL_HAVE_IS_CONSTANT_EVALUATED 1
#endif
#endif

// QUARN_INTERNAL_HAVE_CONSTEVAL: consteval functions (C++20). Clang 14 to 16
// have them without announcing them (their support of a few corners, none
// that the library uses, was incomplete).
#if defined(__cpp_consteval)
#define QUARN_INTERNAL_HAVE_CONSTEVAL 1
#elif defined(__clang__) && __cplusplus > 201703L && __clang_major__ >= 14
#define QUARN_INTERNAL_HAVE_CONSTEVAL 1
#endif

// QUARN_INTERNAL_HAVE_INT128: the compiler's unsigned __int128.
#if defined(__SIZEOF_INT128__)
#define QUARN_INTERNAL_HAVE_INT128 1
#endif

#endif  // QUARN_INTERNAL_CONFIG_H_
