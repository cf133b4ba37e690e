// Views on POSIX: a file mapped read-only, the guard that turns the pages a cut of the file took
// away into pages of zeros instead of a bus error, and what the kernels that read the views may
// keep on the stack.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>

#include "toolkit/platform/posix/posix.h"

namespace toolkit::platform {
namespace {

// The views made by MapView, and where each first lost a page to a cut of its file. The file under
// a view can be cut short by another program; reading a page that is gone raises SIGBUS, and the
// handler puts pages of zeros in place of every page of a view that its file no longer holds, so
// that the read goes on and the view's reader, who asks ViewLostAt after each pass, ends the data
// there or fails. The handler asks each view's file for its size through a descriptor of the
// view's own, and does not depend on the address of the fault alone: emulators do not always
// give it right.
struct HeldView {
  const char* volatile data = nullptr;
  volatile std::size_t size = 0;
  volatile long long offset = 0;
  volatile int file = -1;
  volatile std::size_t lostAt = 0;  // the view's size while no page is lost
};
std::array<HeldView, 16> heldViews;

// Puts pages of zeros over [from, to) of a view, from and to at page bounds; false when it cannot.
bool ZeroPages(HeldView& held, std::size_t from, std::size_t to) {
  void* start = const_cast<char*>(held.data) + from;
  if (mmap(start, to - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
      MAP_FAILED) {
    return false;
  }
  if (from < held.lostAt) held.lostAt = from;
  return true;
}

void OnBusError(int signal, siginfo_t* info, void*) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const char* at = static_cast<const char*>(info->si_addr);
  bool filled = false;
  for (HeldView& held : heldViews) {
    const char* data = held.data;
    if (data == nullptr) continue;
    // The pages behind the file's end now, up to those lost before.
    struct stat st;
    if (held.file >= 0 && fstat(held.file, &st) == 0) {
      // Within the view before it becomes a size: on a 32-bit system what the file holds behind
      // the view's start may pass 4 GiB.
      const long long kept =
          std::clamp<long long>(st.st_size - held.offset, 0, static_cast<long long>(held.size));
      const std::size_t from = (static_cast<std::size_t>(kept) + page - 1) / page * page;
      const std::size_t to = held.lostAt;  // never beyond the view
      if (from < to && ZeroPages(held, from, to)) filled = true;
    }
    // The page the fault found gone, should the file have grown again since.
    if (at >= data && at < data + held.size) {
      const std::size_t lost = static_cast<std::size_t>(at - data) / page * page;
      if (lost < held.lostAt && ZeroPages(held, lost, lost + page)) filled = true;
    }
  }
  // Not a view's page: the fault ends the program as it would have without this handler.
  if (!filled) std::signal(signal, SIG_DFL);
}

void CatchLostPages() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
}

}  // namespace

std::size_t ViewAlignment() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

bool MapView(FileHandle handle, long long offset, std::size_t size, FileView& view) {
  struct stat st;
  if (size == 0 || fstat(static_cast<int>(handle), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto free = std::find_if(heldViews.begin(), heldViews.end(),
                                 [](const HeldView& held) { return held.data == nullptr; });
  if (free == heldViews.end()) return false;
  CatchLostPages();
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, static_cast<int>(handle),
                    static_cast<off_t>(offset));
  if (data == MAP_FAILED) return false;
  view = {static_cast<const char*>(data), size, offset, static_cast<int>(free - heldViews.begin())};
  // The handler sees the view only once all else is there.
  free->size = size;
  free->offset = offset;
  free->file = fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
  free->lostAt = size;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  free->data = view.data;
  return true;
}

void UnmapView(FileView& view) {
  if (view.data == nullptr) return;
  HeldView& held = heldViews[static_cast<std::size_t>(view.slot)];
  held.data = nullptr;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (held.file >= 0) close(held.file);
  held.file = -1;
  munmap(const_cast<char*>(view.data), view.size);
  view = {};
}

std::size_t ViewLostAt(const FileView& view) {
  if (view.data == nullptr) return view.size;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return heldViews[static_cast<std::size_t>(view.slot)].lostAt;
}

bool WideVectorsSafe() {
  return true;
}

}  // namespace toolkit::platform
