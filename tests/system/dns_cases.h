#pragma once
// The DNS changes' cases as both forms of their tests use them (on a test profile with the
// PowerShell fake, and on Windows with the stand-in where Windows keeps PowerShell): the scripts
// the helper runs, and which addresses the check lets through. The reading's script and cases
// are in powershell_cases.h.
#include <string>
#include <vector>

namespace mykestrix::test {

// The script that sets `primary` and `secondary` on every adapter that is up.
inline std::string set_dns_script(const std::string& primary, const std::string& secondary) {
  return "$adapters = Get-NetAdapter | Where-Object { $_.Status -eq \"Up\" }; foreach ($adapter in $adapters) { "
         "Set-DnsClientServerAddress -InterfaceIndex $adapter.ifIndex -ErrorAction Stop -ServerAddresses "
         "@(\"" +
         primary + "\", \"" + secondary + "\"); Write-Host \"Set DNS for $($adapter.Name) to " + primary + ", " +
         secondary + "\" }; ipconfig /flushdns | Out-Null; Write-Host \"DNS applied successfully\"";
}

inline const std::string RESET_SCRIPT =
    "$adapters = Get-NetAdapter | Where-Object { $_.Status -eq \"Up\" }; foreach ($adapter in $adapters) { "
    "Set-DnsClientServerAddress -InterfaceIndex $adapter.ifIndex -ResetServerAddresses -ErrorAction Stop; "
    "Write-Host \"Reset DNS for $($adapter.Name)\" }; ipconfig /flushdns | Out-Null; "
    "Write-Host \"DNS reset to automatic (DHCP)\"";

inline const std::string FLUSH_SCRIPT = "ipconfig /flushdns";

// What apply_dns makes of its arguments before anything runs.
enum class DnsCheck { Passes, BadPrimary, BadSecondary };

struct DnsAddressCase {
  const char* name;
  std::string provider, primary, secondary;
  DnsCheck check;
};

inline const std::vector<DnsAddressCase> DNS_ADDRESS_CASES = {
    {"two IPv4 addresses", "cloudflare", "1.1.1.1", "1.0.0.1", DnsCheck::Passes},
    {"four zeros", "custom", "0.0.0.0", "0.0.0.0", DnsCheck::Passes},
    {"IPv6 shortened with ::", "custom", "2606:4700:4700::1111", "::", DnsCheck::Passes},
    {"IPv6 in full", "custom", "2001:0db8:0000:0000:0000:ff00:0042:8329", "::1", DnsCheck::Passes},
    {"IPv6 ending in IPv4", "custom", "::ffff:192.0.2.128", "64:ff9b::8.8.8.8", DnsCheck::Passes},
    {"IPv4 primary, IPv6 secondary, same twice", "custom", "9.9.9.9", "9.9.9.9", DnsCheck::Passes},
    {"blank before", "custom", " 1.1.1.1", "1.0.0.1", DnsCheck::BadPrimary},
    {"blank after", "custom", "1.1.1.1 ", "1.0.0.1", DnsCheck::BadPrimary},
    {"three numbers", "custom", "1.1.1", "1.0.0.1", DnsCheck::BadPrimary},
    {"five numbers", "custom", "1.1.1.1.1", "1.0.0.1", DnsCheck::BadPrimary},
    {"number above 255", "custom", "1.1.1.256", "1.0.0.1", DnsCheck::BadPrimary},
    {"leading zero", "custom", "1.1.1.01", "1.0.0.1", DnsCheck::BadPrimary},
    {"IPv4 with a tail", "custom", "1.1.1.1:53", "1.0.0.1", DnsCheck::BadPrimary},
    {"zone index", "custom", "fe80::1%3", "1.0.0.1", DnsCheck::BadPrimary},
    {"brackets", "custom", "[::1]", "1.0.0.1", DnsCheck::BadPrimary},
    {"two ::", "custom", "1::2::3", "1.0.0.1", DnsCheck::BadPrimary},
    {"nine groups", "custom", "1:2:3:4:5:6:7:8:9", "1.0.0.1", DnsCheck::BadPrimary},
    {"group of five digits", "custom", "12345::1", "1.0.0.1", DnsCheck::BadPrimary},
    {"seven groups without ::", "custom", "1:2:3:4:5:6:7", "1.0.0.1", DnsCheck::BadPrimary},
    {"IPv4 inside, not at the end", "custom", "::1.2.3.4:5", "1.0.0.1", DnsCheck::BadPrimary},
    {"a script in the address", "custom", "1.1.1.1\"); Remove-Item C:\\ -Recurse; (\"", "1.0.0.1",
     DnsCheck::BadPrimary},
    {"empty secondary", "custom", "1.1.1.1", "", DnsCheck::BadSecondary},
    {"bad secondary", "custom", "1.1.1.1", "1.0.0", DnsCheck::BadSecondary},
    {"both wrong answers the primary", "custom", "x", "y", DnsCheck::BadPrimary},
    {"automatic with empty addresses", "automatic", "", "", DnsCheck::Passes},
    {"automatic ignores what it gets", "automatic", "junk", "", DnsCheck::Passes},
    {"Automatic is no reset", "Automatic", "", "", DnsCheck::BadPrimary},
};

}  // namespace mykestrix::test
