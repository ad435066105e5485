// Test support: counting every call of the C allocation functions in the
// program, the shared libraries' calls included (a library's own allocations,
// such as a crypto library's, never pass through operator new).
//
// A test program that links the quarn_test_malloc library replaces malloc,
// calloc, realloc and the aligned forms with counting ones over glibc's own.
// Linux with glibc, and not under a sanitizer, whose runtime brings
// allocation functions of its own. Nothing here is part of Quarn.Base.

#ifndef QUARN_TESTING_MALLOCCOUNTER_H_
#define QUARN_TESTING_MALLOCCOUNTER_H_

namespace quarn_test {

// Calls of malloc, calloc, realloc, memalign, posix_memalign and
// aligned_alloc made since the program started.
long MallocCalls();

}  // namespace quarn_test

#endif  // QUARN_TESTING_MALLOCCOUNTER_H_
