// Who besides this user can change a file or folder: the owner and the access list.
#include "platform/windows/win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "platform/file_security.h"
#include "platform/windows/file_security_windows.h"
#include "platform/windows/sys_error_windows.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {

namespace {

struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// The rights that change a file or folder, its content, its access list or its owner.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                        FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                        GENERIC_ALL | MAXIMUM_ALLOWED;

// This process's user.
std::vector<unsigned char> own_user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::vector<unsigned char> buffer(256);
  DWORD length = 0;
  bool ok = ::GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &length);
  if (!ok && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer.resize(length);
    ok = ::GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &length);
  }
  ::CloseHandle(token);
  if (!ok) return {};
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  std::vector<unsigned char> sid(::GetLengthSid(user->User.Sid));
  ::CopySid(static_cast<DWORD>(sid.size()), sid.data(), user->User.Sid);
  return sid;
}

// This user, the administrators, SYSTEM and the installer service: who may change the files
// code is loaded from.
bool trusted(PSID sid, PSID own) {
  if (own != nullptr && ::EqualSid(sid, own)) return true;
  for (const WELL_KNOWN_SID_TYPE type : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
    if (::IsWellKnownSid(sid, type)) return true;
  }
  // NT SERVICE\TrustedInstaller, which owns the system's own files.
  static constexpr const wchar_t* kTrustedInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
  PSID installer = nullptr;
  if (!::ConvertStringSidToSidW(kTrustedInstaller, &installer)) return false;
  const bool same = ::EqualSid(sid, installer) != 0;
  ::LocalFree(installer);
  return same;
}

}  // namespace

bool windows::lets_others_change(PSECURITY_DESCRIPTOR descriptor, PSID own_user) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  // The owner can always change the access list, so an owner other than these is a writer.
  if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr || !trusted(owner, own_user))
    return true;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return true;
  if (!present || dacl == nullptr) return true;  // no access list: everyone may do everything
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;  // for what is made inside, not this entry
    // A denial is not weighed against the grants: a grant to another user counts either way.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kChangingRights) == 0) continue;
    if (!trusted(reinterpret_cast<PSID>(&allowed->SidStart), own_user)) return true;
  }
  return false;
}

std::expected<bool, SysError> writable_by_other_users(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status =
      ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (status != ERROR_SUCCESS) {
    const bool missing = status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
    return std::unexpected(
        windows::error_from(missing ? ERROR_FILE_NOT_FOUND : status, windows::from_wide(path.native())));
  }
  const std::unique_ptr<void, LocalFreer> held(descriptor);
  std::vector<unsigned char> own = own_user_sid();
  return windows::lets_others_change(descriptor, own.empty() ? nullptr : own.data());
}

std::expected<void, SysError> create_private_folder(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(windows::kPrivateFolderSddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return std::unexpected(windows::last_error("the private folder's access list"));
  }
  const std::unique_ptr<void, LocalFreer> held(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  if (!::CreateDirectoryW(path.c_str(), &attributes)) {
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return std::unexpected(sys_error(ERROR_ALREADY_EXISTS));
    const DWORD code = ::GetLastError();
    return std::unexpected(windows::error_from(code, windows::from_wide(path.native())));
  }
  return {};
}

}  // namespace mykestrix::platform
