// quarn-id: fresh identities, their text forms, and what a key holds, on the
// command line. The manual page (quarn-id.1) is its reference; the command
// itself is IdCommand.cpp, and each verb has a file of its own.

#include "tools/IdCommand.h"

int main(int argc, char** argv) { return quarn_id::Run(argc, argv, quarn_id::Environment()); }
