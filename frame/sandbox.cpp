#include "frame/sandbox.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win32_api.h"

namespace kl {
namespace {

bool IsAppContainer(win::HANDLE token) {
  win::DWORD isAppContainer = 0, returned = 0;
  // Windows before 8 knows no AppContainer, nor the question.
  return win::GetTokenInformation(token, win::TokenIsAppContainer, &isAppContainer, sizeof isAppContainer,
                                  &returned) &&
         isAppContainer != 0;
}

bool BelowMediumIntegrity(win::HANDLE token) {
  // The label's SID, S-1-16-<level>, follows the record in the same buffer;
  // a SID is at most 68 bytes.
  alignas(win::TOKEN_MANDATORY_LABEL) std::uint8_t buffer[sizeof(win::TOKEN_MANDATORY_LABEL) + 68];
  win::DWORD returned = 0;
  if (!win::GetTokenInformation(token, win::TokenIntegrityLevel, buffer, sizeof buffer, &returned)) return false;
  const win::SID* sid = reinterpret_cast<const win::TOKEN_MANDATORY_LABEL*>(buffer)->Sid;
  if (sid == nullptr || sid->SubAuthorityCount == 0) return false;
  // The level is the last sub-authority, as GetSidSubAuthority finds it.
  win::DWORD level;
  std::memcpy(&level, reinterpret_cast<const std::uint8_t*>(sid) + offsetof(win::SID, SubAuthority) +
                          sizeof level * (sid->SubAuthorityCount - 1u),
              sizeof level);
  return level < win::SECURITY_MANDATORY_MEDIUM_RID;
}

}  // namespace

bool RunsSandboxed() {
  win::HANDLE token = nullptr;
  if (!win::OpenProcessToken(win::GetCurrentProcess(), win::TOKEN_QUERY, &token)) return false;
  const bool sandboxed = IsAppContainer(token) || BelowMediumIntegrity(token);
  win::CloseHandle(token);
  return sandboxed;
}

}  // namespace kl
