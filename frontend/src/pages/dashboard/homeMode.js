// The home mode kept in local storage, and the manual warranty refresh with its watchdog.
import { ref } from 'vue'

export const HOME_MODE_KEY = 'home-mode'
export const WATCHDOG_MS = 35000

export function readHomeMode(storage) {
  let value = null
  try { value = storage.getItem(HOME_MODE_KEY) } catch { /* unreadable storage reads as basic */ }
  return value === 'advanced' ? 'advanced' : 'basic'
}

export function storeHomeMode(storage, mode) {
  try { storage.setItem(HOME_MODE_KEY, mode) } catch { /* the mode still applies for this visit */ }
}

// A newer refresh cancels a running one; the watchdog cancels a lookup that outlives 35 s.
// Only the current request clears the flag, so a stale one ending late changes nothing.
export function createWarrantyRefresh({ warranty, setTimer, clearTimer }) {
  const refreshing = ref(false)
  let request = 0
  let watchdog = null

  async function refresh(serial) {
    const current = ++request
    if (warranty.loading) warranty.cancelPendingLookup('Previous manual warranty lookup was restarted.')
    refreshing.value = true
    if (watchdog) clearTimer(watchdog)
    watchdog = setTimer(() => {
      if (current !== request) return
      watchdog = null
      warranty.cancelPendingLookup('Manual warranty lookup exceeded 35 seconds and was canceled.')
      refreshing.value = false
    }, WATCHDOG_MS)
    try {
      await warranty.refreshWarranty(serial)
    } finally {
      if (current === request) {
        if (watchdog) clearTimer(watchdog)
        watchdog = null
        refreshing.value = false
      }
    }
  }

  function dispose() {
    if (watchdog) clearTimer(watchdog)
    watchdog = null
  }

  return { refreshing, refresh, dispose }
}
