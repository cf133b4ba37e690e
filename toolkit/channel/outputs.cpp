/*
 * Starts and finishes the replacement of an output file, and finds or removes the new files that
 * killed runs left beside their targets. The Replacement that StartOutput fills carries the state
 * FinishOutput needs.
 */
#include "toolkit/channel/outputs.h"

#include <utility>

#include "toolkit/platform/pending_files.h"
#include "toolkit/text/failure.h"

namespace toolkit {

platform::Failure StartOutput(const Text& path, platform::Replacement& replacement,
                              platform::FileId& id) {
  platform::Failure failure = platform::BeginReplace(path, replacement);
  // The path is asked first, as the target still stands there under its old identity; on a failed
  // start `id` stays as the caller set it.
  if (!failure.Failed() && !platform::IdentityOfPath(path, id))
    id = platform::IdentityOf(replacement.handle);
  return failure;
}

platform::Failure FinishOutput(platform::Replacement& replacement, bool whole) {
  if (whole) return platform::CommitReplace(replacement);
  platform::AbandonReplace(replacement);
  return {};
}

std::vector<Text> StaleFiles(std::span<const Output> outputs) {
  std::vector<Text> stale;
  // The board's list is added here, so callers pass only their own outputs.
  for (const std::span<const Output> list : {outputs, std::span<const Output>(kBoardOutputs)}) {
    for (const Output& output : list) {
      Text resolved;
      if (output.Path.empty() || platform::ResolvePath(output.Path, resolved).Failed()) continue;
      for (Text& file : platform::FindPendingFiles(resolved)) stale.push_back(std::move(file));
    }
  }
  return stale;
}

void RemoveStaleFiles(std::span<const Output> outputs) {
  if (!HoldsBoardLock()) return;
  // The list is complete before the first removal, so no search runs while files vanish.
  for (const Text& stale : StaleFiles(outputs)) {
    const platform::Failure failure = platform::RemoveFile(stale);
    if (failure.Failed()) {
      Complain(stale, Text(kLeftByStoppedRun) + ", cannot be removed: " + failure.reason);
    } else {
      Complain(stale, "removed, " + Text(kLeftByStoppedRun));
    }
  }
}

}  // namespace toolkit
