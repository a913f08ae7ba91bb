#pragma once
// The access-list reading behind file_security.h, apart from the system calls that fetch
// the lists, so that every shape of list can be weighed.
#include "platform/windows/win32.h"

namespace mykestrix::platform::windows {

// True when `descriptor`'s owner, or a grant of a right that changes the entry, is someone
// other than `own_user`, the administrators, SYSTEM or the installer service; also when it
// has no access list at all (everyone may do everything).
bool lets_others_change(PSECURITY_DESCRIPTOR descriptor, PSID own_user);

// The private folder's access list: protected (nothing inherited from the parent), the
// administrators and SYSTEM with full control, passed on to what is made inside.
inline constexpr const wchar_t* kPrivateFolderSddl = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

}  // namespace mykestrix::platform::windows
