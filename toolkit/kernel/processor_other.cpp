// Which kernels any other processor runs: no vector kernel is built for it, so the portable one.
#include "toolkit/kernel/kernel_list.h"

namespace toolkit {

const Kernel* VectorKernel(std::string_view) {
  return nullptr;
}

}  // namespace toolkit
