// The DNS providers the page offers, in the order shown; "automatic" resets to DHCP.
export const DNS_PRESETS = [
  { id: 'cloudflare', name: 'Cloudflare', primary: '1.1.1.1', secondary: '1.0.0.1', description: 'Fast & privacy-focused DNS' },
  { id: 'google', name: 'Google', primary: '8.8.8.8', secondary: '8.8.4.4', description: 'Reliable public DNS by Google' },
  { id: 'opendns', name: 'OpenDNS', primary: '208.67.222.222', secondary: '208.67.220.220', description: "Cisco's OpenDNS with filtering" },
  { id: 'quad9', name: 'Quad9', primary: '9.9.9.9', secondary: '149.112.112.112', description: 'Security-focused with threat blocking' },
  { id: 'adguard', name: 'AdGuard', primary: '94.140.14.14', secondary: '94.140.15.15', description: 'Ad-blocking DNS service' },
  { id: 'cloudflare-malware', name: 'Cloudflare (Malware)', primary: '1.1.1.2', secondary: '1.0.0.2', description: 'Cloudflare with malware blocking' },
  { id: 'cloudflare-family', name: 'Cloudflare (Family)', primary: '1.1.1.3', secondary: '1.0.0.3', description: 'Cloudflare with adult content blocking' },
  { id: 'automatic', name: 'Automatic (DHCP)', primary: '', secondary: '', description: 'Use DNS from your router/ISP' },
]

export const presetById = (id) => DNS_PRESETS.find((p) => p.id === id)

// The answer of get_current_dns: one entry per line holding a "|", split at the first one.
export function parseCurrentDns(text) {
  return String(text ?? '').trim().split(/\r?\n/)
    .filter((line) => line.includes('|'))
    .map((line) => {
      const bar = line.indexOf('|')
      return { adapter: line.slice(0, bar).trim(), servers: line.slice(bar + 1).trim() }
    })
}
