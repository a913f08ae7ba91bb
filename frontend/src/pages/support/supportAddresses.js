import { Store } from '../../shell/store.js'

// The outside addresses the support pages use. Each is a default of this build; nothing
// here is a secret.
const DEFAULTS = {
  chatEndpoint: 'wss://chat.zevov.example',
  mapService: 'https://maps.kestrixworks.example',
  whatsApp: 'https://wa.me/6280000000000',
  eWarranty: 'https://e-warranty.kestrixworks.example',
}

// The addresses in use: the defaults, or what the optional store file names instead (test
// set-ups point the pages at local servers this way). Pages read it when they open.
export const supportAddresses = { ...DEFAULTS }

export const SUPPORT_ADDRESSES_FILE = 'support-addresses.json'

// An override must keep its default's scheme, so the file can move a page to another host
// but never off TLS.
function acceptable(key, value) {
  if (typeof value !== 'string') return false
  try {
    return new URL(value).protocol === new URL(DEFAULTS[key]).protocol
  } catch {
    return false
  }
}

// Reads the store file once at start-up. A missing file keeps the defaults; a key it does
// not know, or an address of another scheme, is skipped with a warning.
export async function loadSupportAddresses(load = Store.load) {
  try {
    const store = await load(SUPPORT_ADDRESSES_FILE)
    for (const [key, value] of await store.entries()) {
      if (key in DEFAULTS && acceptable(key, value)) supportAddresses[key] = value
      else console.warn(`Ignoring support address override ${key}:`, value)
    }
  } catch (error) {
    console.warn('Support address overrides not loaded:', error)
  }
  return supportAddresses
}

// A store that does not answer in time leaves the defaults rather than holding the window back.
export const SUPPORT_ADDRESSES_WAIT_MS = 2000
let loading = null

// Starts reading the store file once; supportAddressesLoaded() settles when it is read, or
// after SUPPORT_ADDRESSES_WAIT_MS.
export function startLoadingSupportAddresses(load = Store.load, wait = SUPPORT_ADDRESSES_WAIT_MS) {
  loading ??= Promise.race([loadSupportAddresses(load), new Promise((resolve) => setTimeout(resolve, wait))])
  return loading
}
export const supportAddressesLoaded = () => loading ?? Promise.resolve()
