/*
 * Copies the arguments after the program path, for commandLineArguments() to return.
 */
#include "posix_host_platform.h"

namespace qv::host {

PosixHostPlatform::PosixHostPlatform(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) _arguments.emplace_back(argv[i]);
}

}  // namespace qv::host
