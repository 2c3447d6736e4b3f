// The library's entry point. The C runtime's own start-up has run before it
// (mingw's DllMainCRTStartup calls DllMain after initialising the runtime).
#include "frame/startup.h"

extern "C" kl::win::BOOL KL_STDCALL DllMain(kl::win::HINSTANCE instance, kl::win::DWORD reason, void*) {
  kl::TProcess& process = kl::ThisProcess();
  process.Instance = instance;
  switch (reason) {
    case kl::win::DLL_PROCESS_ATTACH:
      return kl::ProcessAttach(process) ? 1 : 0;
    case kl::win::DLL_PROCESS_DETACH:
      kl::ProcessDetach(process);
      return 1;
    default:
      return 1;
  }
}
