#include "frame/token.h"

#include <cstddef>
#include <cstring>

#include "platform/win32_api.h"

namespace kl {
namespace {

// One piece of the process's token into buffer; false when the token or the
// piece cannot be read. Kept out of line, so that the library's start-up
// carries one copy for both questions.
[[gnu::noinline]] bool ReadToken(void* process, int infoClass, void* buffer, win::DWORD size) {
  win::HANDLE token = nullptr;
  if (!win::OpenProcessToken(process, win::TOKEN_QUERY, &token)) return false;
  win::DWORD returned = 0;
  const bool read = win::GetTokenInformation(token, infoClass, buffer, size, &returned);
  win::CloseHandle(token);
  return read;
}

}  // namespace

std::optional<std::uint32_t> IntegrityOf(void* process) {
  // The label's SID, S-1-16-<level>, follows the record in the same buffer;
  // a SID is at most 68 bytes.
  alignas(win::TOKEN_MANDATORY_LABEL) std::uint8_t buffer[sizeof(win::TOKEN_MANDATORY_LABEL) + 68];
  if (!ReadToken(process, win::TokenIntegrityLevel, buffer, sizeof buffer)) return std::nullopt;
  const win::SID* sid = reinterpret_cast<const win::TOKEN_MANDATORY_LABEL*>(buffer)->Sid;
  if (sid == nullptr || sid->SubAuthorityCount == 0) return std::nullopt;
  // The level is the last sub-authority, as GetSidSubAuthority finds it.
  win::DWORD level;
  std::memcpy(&level, reinterpret_cast<const std::uint8_t*>(sid) + offsetof(win::SID, SubAuthority) +
                          sizeof level * (sid->SubAuthorityCount - 1u),
              sizeof level);
  return level;
}

bool IsAppContainer(void* process) {
  win::DWORD isAppContainer = 0;
  return ReadToken(process, win::TokenIsAppContainer, &isAppContainer, sizeof isAppContainer) && isAppContainer != 0;
}

}  // namespace kl
