#include "frame/token.h"

#include <cstddef>
#include <cstring>

#include "platform/win32_api.h"

namespace kl {
namespace {

// The process's token for reading, closed when it goes.
class TToken {
 public:
  explicit TToken(void* process) {
    if (!win::OpenProcessToken(process, win::TOKEN_QUERY, &handle_)) handle_ = nullptr;
  }
  ~TToken() {
    if (handle_ != nullptr) win::CloseHandle(handle_);
  }
  TToken(const TToken&) = delete;
  TToken& operator=(const TToken&) = delete;
  win::HANDLE Handle() const { return handle_; }

 private:
  win::HANDLE handle_ = nullptr;
};

}  // namespace

std::optional<std::uint32_t> IntegrityOf(void* process) {
  const TToken token(process);
  if (token.Handle() == nullptr) return std::nullopt;
  // The label's SID, S-1-16-<level>, follows the record in the same buffer;
  // a SID is at most 68 bytes.
  alignas(win::TOKEN_MANDATORY_LABEL) std::uint8_t buffer[sizeof(win::TOKEN_MANDATORY_LABEL) + 68];
  win::DWORD returned = 0;
  if (!win::GetTokenInformation(token.Handle(), win::TokenIntegrityLevel, buffer, sizeof buffer, &returned))
    return std::nullopt;
  const win::SID* sid = reinterpret_cast<const win::TOKEN_MANDATORY_LABEL*>(buffer)->Sid;
  if (sid == nullptr || sid->SubAuthorityCount == 0) return std::nullopt;
  // The level is the last sub-authority, as GetSidSubAuthority finds it.
  const std::size_t at = offsetof(win::SID, SubAuthority) + sizeof(win::DWORD) * (sid->SubAuthorityCount - 1u);
  win::DWORD level;
  std::memcpy(&level, reinterpret_cast<const std::uint8_t*>(sid) + at, sizeof level);
  return level;
}

bool IsAppContainer(void* process) {
  const TToken token(process);
  if (token.Handle() == nullptr) return false;
  win::DWORD isAppContainer = 0, returned = 0;
  return win::GetTokenInformation(token.Handle(), win::TokenIsAppContainer, &isAppContainer, sizeof isAppContainer,
                                  &returned) &&
         isAppContainer != 0;
}

}  // namespace kl
