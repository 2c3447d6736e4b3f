#include "controller/library/token.h"

#include <vector>

namespace klctl {
namespace {

// TOKEN_INFORMATION_CLASS's TokenIsAppContainer, from Windows 8 on.
constexpr auto kTokenIsAppContainer = static_cast<TOKEN_INFORMATION_CLASS>(29);

}  // namespace

std::optional<std::uint32_t> IntegrityOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  std::vector<BYTE> buffer(size ? size : 1);
  std::optional<std::uint32_t> level;
  if (size && GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
    PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
    UCHAR count = *GetSidSubAuthorityCount(sid);
    if (count > 0) level = *GetSidSubAuthority(sid, count - 1);
  }
  CloseHandle(token);
  return level;
}

bool IsAppContainer(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
  DWORD value = 0, size = 0;
  const bool is = GetTokenInformation(token, kTokenIsAppContainer, &value, sizeof value, &size) && value != 0;
  CloseHandle(token);
  return is;
}

}  // namespace klctl
