#include "controller/low_level/path_start.h"

namespace klctl {

bool StartPath(TPathStarter& starter, std::string& error) {
  if (!starter.MakeEvents()) {
    error = "the low-level path's events cannot be made (error " + std::to_string(starter.LastError()) + ")";
    return false;
  }
  starter.MakePath();
  // The hook's thread last: the others are there to serve its first key.
  bool failed = false;
  std::uint32_t code = 0;
  for (TPathStarter::TThread thread :
       {TPathStarter::tPlayback, TPathStarter::tNotifier, TPathStarter::tClassifier, TPathStarter::tHook}) {
    failed = !starter.StartThread(thread);
    if (failed) {
      code = starter.LastError();
      break;
    }
  }
  if (!failed && !starter.AwaitHook()) {
    failed = true;
    code = starter.HookError();
  }
  if (!failed) return true;
  error = "the low-level keyboard hook is not installed (error " + std::to_string(code) + ")";
  starter.Stop();
  return false;
}

}  // namespace klctl
