// Who may change a file, read from the access lists the system itself keeps: grants made
// with SetNamedSecurityInfoW on the test's own files, the private folder's list read back.
#include <gtest/gtest.h>

#include "platform/file_security.h"
#include "platform/windows/file_security_windows.h"
#include "platform/windows/wide.h"
#include "platform/windows/win32.h"

#include <aclapi.h>
#include <sddl.h>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {
namespace {

void write(const fs::path& file) {
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  ::CloseHandle(handle);
}

// Replaces the entry's access list with the one in `sddl` ("D:P(...)"), and its owner when
// the text names one.
DWORD set_security(const fs::path& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
    return ::GetLastError();
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  ::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
  if (owner != nullptr) what |= OWNER_SECURITY_INFORMATION;
  const DWORD status =
      ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr);
  ::LocalFree(descriptor);
  return status;
}

// Descriptor text to the descriptor, freed with the object.
struct Descriptor {
  explicit Descriptor(const wchar_t* sddl) {
    EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &value, nullptr))
        << "bad descriptor text";
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { ::LocalFree(value); }
  PSECURITY_DESCRIPTOR value = nullptr;
};

// Every shape of owner and access list, weighed for a user of the test's own; wine keeps no
// access list but the one it makes from the file's mode, so the shapes are read from descriptors.
TEST(WindowsFileSecurity, OwnersAndGrantsToOthersMakeAnEntryWritableByThem) {
  constexpr const wchar_t* kUser = L"S-1-5-21-1000-2000-3000-1001";
  struct Case {
    const char* label;
    const wchar_t* sddl;
    bool writable;
  };
  const Case cases[] = {
      {"own_user_alone", L"O:S-1-5-21-1000-2000-3000-1001D:P(A;;FA;;;S-1-5-21-1000-2000-3000-1001)", false},
      {"administrators_and_system", L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)", false},
      {"system_owner", L"O:SYD:P(A;;FA;;;SY)", false},
      {"installer_owner", L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:P(A;;FA;;;SY)", false},
      {"everyone_may_read_and_run", L"O:BAD:P(A;;FA;;;BA)(A;;FRFX;;;WD)", false},
      {"users_may_read", L"O:BAD:P(A;;FA;;;BA)(A;;GR;;;BU)", false},
      {"everyone_may_write", L"O:BAD:P(A;;FA;;;BA)(A;;FW;;;WD)", true},
      {"users_may_append", L"O:BAD:P(A;;FA;;;BA)(A;;0x4;;;BU)", true},
      {"users_may_change_the_list", L"O:BAD:P(A;;FA;;;BA)(A;;WD;;;BU)", true},
      {"users_may_take_ownership", L"O:BAD:P(A;;FA;;;BA)(A;;WO;;;BU)", true},
      {"users_may_delete", L"O:BAD:P(A;;FA;;;BA)(A;;SD;;;BU)", true},
      {"users_generic_write", L"O:BAD:P(A;;FA;;;BA)(A;;GW;;;BU)", true},
      {"users_full_control", L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;BU)", true},
      {"another_user", L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;S-1-5-21-1000-2000-3000-1002)", true},
      {"grant_only_for_what_is_made_inside", L"O:BAD:P(A;;FA;;;BA)(A;OICIIO;FA;;;BU)", false},
      {"denial_does_not_hide_a_grant", L"O:BAD:P(D;;FW;;;BU)(A;;FA;;;BU)", true},
      {"owned_by_the_users_group", L"O:BUD:P(A;;FA;;;BA)", true},
      {"owned_by_another_user", L"O:S-1-5-21-1000-2000-3000-1002D:P(A;;FA;;;BA)", true},
      {"empty_access_list", L"O:BAD:P", false},
  };
  PSID user = nullptr;
  ASSERT_TRUE(::ConvertStringSidToSidW(kUser, &user));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Descriptor descriptor(c.sddl);
    ASSERT_NE(descriptor.value, nullptr);
    EXPECT_EQ(windows::lets_others_change(descriptor.value, user), c.writable);
  }
  // No access list at all lets everyone do everything (made by hand: wine reads the
  // text "D:NO_ACCESS_CONTROL" as an empty list).
  SECURITY_DESCRIPTOR open{};
  ASSERT_TRUE(::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(::SetSecurityDescriptorOwner(&open, user, FALSE));
  ASSERT_TRUE(::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  EXPECT_TRUE(windows::lets_others_change(&open, user)) << "no access list";
  ::LocalFree(user);
}

// What wine does keep: the file's own access list made from its mode, where everyone's
// write permission is a grant to Everyone.
TEST(WindowsFileSecurity, FilesAndFoldersAsTheSystemReportsThem) {
  struct Case {
    const char* label;
    const wchar_t* sddl;  // nullptr: as the system made the entry
    bool writable;
  };
  const Case cases[] = {
      {"as_made", nullptr, false},
      {"everyone_may_write", L"D:P(A;;FA;;;BA)(A;;FA;;;WD)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    const fs::path file = dir.path() / L"code.dll";
    const fs::path folder = dir.path() / L"plugins";
    write(file);
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    for (const fs::path& entry : {file, folder}) {
      if (c.sddl != nullptr) {
        ASSERT_EQ(set_security(entry, c.sddl), 0u);
      }
      auto writable = writable_by_other_users(entry);
      ASSERT_TRUE(writable) << writable.error().display();
      EXPECT_EQ(*writable, c.writable) << windows::from_wide(entry.filename().native());
    }
  }
}

TEST(WindowsFileSecurity, MissingEntriesAreFileNotFound) {
  test::TempDir dir;
  for (const fs::path& path : {dir.path() / L"missing.dll", dir.path() / L"missing" / L"deeper.dll"}) {
    auto writable = writable_by_other_users(path);
    ASSERT_FALSE(writable);
    EXPECT_EQ(writable.error().code, ERROR_FILE_NOT_FOUND) << writable.error().display();
  }
}

// The grants of a descriptor in order, each as the well-known account it is for.
std::vector<WELL_KNOWN_SID_TYPE> grants_of(PSECURITY_DESCRIPTOR descriptor) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  EXPECT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  std::vector<WELL_KNOWN_SID_TYPE> granted;
  if (!present || dacl == nullptr) {
    ADD_FAILURE() << "no access list";
    return granted;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    EXPECT_TRUE(::GetAce(dacl, i, &ace));
    if (ace == nullptr) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
    EXPECT_EQ(allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
              OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    const PSID sid = &allowed->SidStart;
    if (::IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) {
      granted.push_back(WinBuiltinAdministratorsSid);
    } else if (::IsWellKnownSid(sid, WinLocalSystemSid)) {
      granted.push_back(WinLocalSystemSid);
    } else {
      ADD_FAILURE() << "a grant to someone else";
    }
  }
  return granted;
}

bool protected_list(PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  return ::GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
}

const std::vector<WELL_KNOWN_SID_TYPE> kAdministratorsAndSystem{WinBuiltinAdministratorsSid, WinLocalSystemSid};

TEST(WindowsFileSecurity, PrivateFolderIsMadeWithAListOfAdministratorsAndSystem) {
  const Descriptor descriptor(windows::kPrivateFolderSddl);
  ASSERT_NE(descriptor.value, nullptr);
  EXPECT_TRUE(protected_list(descriptor.value)) << "nothing is inherited from the parent";
  EXPECT_EQ(grants_of(descriptor.value), kAdministratorsAndSystem);

  test::TempDir dir;
  const fs::path folder = dir.path() / L"private";
  auto created = create_private_folder(folder);
  ASSERT_TRUE(created) << created.error().display();
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

  write(dir.path() / L"a-file");
  struct Case {
    const char* label;
    fs::path path;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"folder_there", folder, ERROR_ALREADY_EXISTS},
      {"file_there", dir.path() / L"a-file", ERROR_ALREADY_EXISTS},
      {"below_a_missing_folder", dir.path() / L"missing" / L"private", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto again = create_private_folder(c.path);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, c.code) << again.error().display();
  }
}

TEST(WindowsFileSecurity, PrivateFolderListReadBack_NotKeptByWine) {
  test::TempDir dir;
  const fs::path folder = dir.path() / L"private";
  ASSERT_TRUE(create_private_folder(folder));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    nullptr, nullptr, &descriptor),
            0u);
  const bool kept = protected_list(descriptor);
  if (kept) {
    EXPECT_EQ(grants_of(descriptor), kAdministratorsAndSystem);
  }
  ::LocalFree(descriptor);
  if (!kept) {
    GTEST_SKIP() << "wine answers an access list made from the folder's mode, not the one it was created with; "
                    "the list passed to CreateDirectoryW is checked from its descriptor text";
  }
}

}  // namespace
}  // namespace mykestrix::platform
