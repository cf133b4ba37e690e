#include "toolkit/pending_files.h"

#include <csignal>
#include <cstring>

#include "toolkit/platform.h"

namespace toolkit {
namespace {

constexpr int kPendingLimit = 8;
char pendingNames[kPendingLimit][4096];
volatile std::sig_atomic_t pendingInUse[kPendingLimit];

}  // namespace

void KeepPendingFile(const Text& name) {
  for (int i = 0; i < kPendingLimit; ++i) {
    if (!pendingInUse[i] && name.size() < sizeof pendingNames[i]) {
      std::memcpy(pendingNames[i], name.c_str(), name.size() + 1);
      pendingInUse[i] = 1;
      return;
    }
  }
}

void DropPendingFile(const Text& name) {
  for (int i = 0; i < kPendingLimit; ++i) {
    if (pendingInUse[i] && name == pendingNames[i]) pendingInUse[i] = 0;
  }
}

void RemovePendingFiles() {
  for (int i = 0; i < kPendingLimit; ++i) {
    if (pendingInUse[i]) platform::RemoveFileNow(pendingNames[i]);
    pendingInUse[i] = 0;
  }
}

}  // namespace toolkit
