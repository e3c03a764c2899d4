/*
 * Makes the private temporary folder of the process on first demand, keeps its path and the handle
 * that holds it together under one mutex, and deletes it on request.
 */
#include "platform/work_folder.h"

#include "platform/file_tree.h"
#include "platform/private_folder.h"
#include "platform/protected_files.h"

#include <windows.h>

#include <mutex>

namespace platform {

namespace {

struct WorkFolderState {
  std::mutex mutex;
  std::wstring path;
  ScopedHandle hold;
};

WorkFolderState& State() {
  static WorkFolderState state;
  return state;
}

}  // namespace

std::wstring WorkFolder() {
  WorkFolderState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.path.empty()) return state.path;
  ScopedHandle hold;
  // `hold` stays local until the folder exists, so a failure leaves the state empty and the next
  // call tries again.
  const std::wstring folder = CreatePrivateTempFolder(L"quorvex_work_", hold);
  if (folder.empty()) return {};
  state.hold = std::move(hold);
  state.path = folder;
  return state.path;
}

std::wstring ExistingWorkFolder() {
  WorkFolderState& state = State();
  std::lock_guard lock(state.mutex);
  return state.path;
}

void RemoveWorkFolder() {
  WorkFolderState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.path.empty()) return;
  // The hold keeps the folder in place, so it has to go before the removal.
  state.hold.Reset();
  RemoveTree(state.path);
  state.path.clear();
}

}  // namespace platform
