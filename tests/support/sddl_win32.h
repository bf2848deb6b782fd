// Security descriptors for the channel objects the tests make as a
// launcher or a squatter would. Test equipment only.
#pragma once

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

namespace hull_test {

// A security descriptor from its SDDL text, where "%U" stands for the
// process user's SID.
inline PSECURITY_DESCRIPTOR descriptor(std::string sddl) {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD user[128], n = 0;
  GetTokenInformation(token, TokenUser, user, sizeof user, &n);
  CloseHandle(token);
  char* sid = nullptr;
  ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid);
  for (size_t at; (at = sddl.find("%U")) != std::string::npos;) sddl.replace(at, 2, sid);
  LocalFree(sid);
  PSECURITY_DESCRIPTOR sd = nullptr;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
      << sddl;
  return sd;
}

}  // namespace hull_test
