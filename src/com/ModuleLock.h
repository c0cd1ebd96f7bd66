// The module lock count: live objects and LockServer calls keep the DLL loaded.
#pragma once

namespace sm {

void LockModule();
void UnlockModule();
long GetModuleLockCount();

}  // namespace sm

namespace sm {

// True from the moment the DLL is detached at process exit: nothing may free a library or call
// into a driver any more.
bool IsModuleDetaching();
void SetModuleDetaching(bool detaching);
// True while the DLL is being detached for any reason, at process exit or by FreeLibrary: inside
// that call nothing may call out of the process.
bool IsModuleUnloading();
void SetModuleUnloading(bool unloading);

}  // namespace sm
