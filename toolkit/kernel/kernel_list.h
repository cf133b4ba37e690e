// The kernels a build can have. Each is made in a file of its own (portable.cpp, x86/sse2.cpp,
// ...) by one line that names it and gives the probe that says whether this processor runs it.
// The processor family the build is for lists its vector kernels in its processor.cpp (x86/,
// arm64/; processor_other.cpp for any other family, which has none), which the build compiles
// with that family's kernel files alone.
#pragma once

#include <span>

#include "toolkit/kernel/kernel.h"

namespace toolkit {

extern const Kernel kNoBulkKernel;    // "none": no bulk passing, the portable line-end search
extern const Kernel kPortableKernel;  // "portable"
extern const Kernel kSse2Kernel;
extern const Kernel kAvx2Kernel;
extern const Kernel kAvx512Kernel;
extern const Kernel kNeonKernel;

// The vector kernels this build has, the narrowest first, whether this processor runs them or not.
std::span<const Kernel* const> VectorKernels();

// The probe of a kernel that every processor of its family runs: true.
bool RunsEverywhere();

// The probes of x86/processor.cpp, asked of the processor itself: whether it runs SSE2, AVX2 and
// AVX-512 (with its byte and word instructions) and the system keeps what they need.
bool RunsSse2();
bool RunsAvx2();
bool RunsAvx512();

}  // namespace toolkit
