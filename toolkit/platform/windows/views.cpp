// Views on Windows: none is ever made, and what the kernels that read text in bulk may keep on the
// stack.
#include "toolkit/platform/windows/win32.h"

namespace toolkit::platform {

std::size_t ViewAlignment() {
  return 1 << 16;
}

// The call log is always read with ReadFile here: the host must be able to cut it while it is
// read, which a mapping would not let it do. So no view is ever made, and none can be cut.
bool MapView(FileHandle, long long, std::size_t, FileView&) {
  return false;
}

void UnmapView(FileView& view) {
  view = {};
}

std::size_t ViewLostAt(const FileView& view) {
  return view.size;
}

// The compiler does not align the stack for 32-byte vectors on 64-bit Windows.
bool WideVectorsSafe() {
  return false;
}

}  // namespace toolkit::platform
