// The kernels a build can have, each made in a file of its own (kernel_portable.cpp,
// kernel_sse2.cpp, ...), and the one place that says which of them this processor runs: a file
// per processor family (processor_x86.cpp, processor_arm64.cpp, processor_other.cpp), of which
// the build compiles the one for the processor it builds for, with that family's kernel files.
#pragma once

#include <string_view>

#include "toolkit/kernel/kernel.h"

namespace toolkit {

extern const Kernel kNoBulkKernel;    // "none": no bulk passing, the portable line-end search
extern const Kernel kPortableKernel;  // "portable"
extern const Kernel kSse2Kernel;
extern const Kernel kAvx2Kernel;
extern const Kernel kAvx512Kernel;
extern const Kernel kNeonKernel;

// The vector kernel of that name when this build has it and this processor runs it, else null.
const Kernel* VectorKernel(std::string_view name);

}  // namespace toolkit
