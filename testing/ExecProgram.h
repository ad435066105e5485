// Test support: starting a program the build made, on any machine that runs
// the build's tests.
//
// A cross build runs its programs under an emulator (qemu-user for aarch64),
// and a program that such a test starts with execv would be a foreign binary
// to the kernel. ExecProgram starts it through the same emulator, so the
// tests that start the probe or quarn-id run unchanged on every build.
// Nothing here is part of Quarn.Base. POSIX only.

#ifndef QUARN_TESTING_EXECPROGRAM_H_
#define QUARN_TESTING_EXECPROGRAM_H_

namespace quarn_test {

// Replaces the calling process with the program `path`, given `argv` (its
// argv[0] first, ended by a null pointer), as execv(path, argv) does; in a
// build whose programs run under an emulator, the emulator runs `path` with
// `argv[1..]`. Returns only when the program could not be started: -1 with
// errno set, or with E2BIG when the emulator's command and `argv` together
// exceed 255 words.
//
// Allocates nothing and calls only async-signal-safe functions, so it may be
// called in the child of fork() in a program with several threads.
int ExecProgram(const char* path, char* const argv[]) noexcept;

}  // namespace quarn_test

#endif  // QUARN_TESTING_EXECPROGRAM_H_
