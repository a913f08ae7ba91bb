import { computed, reactive } from 'vue'
import { Store } from '../shell/store.js'

export const RECENT_SEARCHES_FILE = 'recent-searches.json'
export const MAX_ENTRIES = 8

const same = (a, b) => a.toLowerCase() === b.toLowerCase()

// The "searches" object as stored, keeping only lists of non-blank texts (the first 8 of
// each); anything else reads as no history.
export function readSearches(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return {}
  const searches = {}
  for (const [key, list] of Object.entries(value)) {
    if (!Array.isArray(list)) continue
    const texts = list.filter((t) => typeof t === 'string' && t.trim() !== '').slice(0, MAX_ENTRIES)
    if (texts.length) searches[key] = texts
  }
  return searches
}

// The history of earlier entries per key, in the store file "recent-searches.json", with an
// in-memory cache that every field shares while the application runs. `openStore` opens the
// file (once; the handle is reused); `out` takes the debug lines of failures, which never
// reach the page.
export function createRecentSearches({ openStore = () => Store.load(RECENT_SEARCHES_FILE), out = console } = {}) {
  const cache = reactive({})
  let store = null
  let writes = Promise.resolve()

  const handle = () => (store ??= openStore().catch((error) => {
    store = null
    throw error
  }))
  const fileSearches = async () => readSearches(await (await handle()).get('searches'))

  // Changes to the file run one after another, each reading what the one before wrote.
  function update(change, failure) {
    const run = writes.then(async () => {
      const s = await handle()
      const searches = change(readSearches(await s.get('searches')))
      await s.set('searches', searches)
      await s.save()
    })
    writes = run.catch((error) => out.debug(`[useRecentSearches] could not ${failure} history:`, error))
    return writes
  }

  return function useRecentSearches(key) {
    const suggestions = computed(() => (key ? cache[key] ?? [] : []))

    function filter(text) {
      const q = (text ?? '').trim().toLowerCase()
      if (!q) return suggestions.value
      return suggestions.value.filter((e) => e.toLowerCase().includes(q) && e.toLowerCase() !== q)
    }

    async function load() {
      if (!key) return
      try {
        const list = (await fileSearches())[key] ?? []
        cache[key] = list
      } catch (error) {
        out.debug('[useRecentSearches] could not load history:', error)
        cache[key] ??= []
      }
    }

    function remember(text) {
      const t = (text ?? '').trim()
      if (!key || !t) return Promise.resolve()
      const next = (old) => [t, ...old.filter((e) => !same(e, t))].slice(0, MAX_ENTRIES)
      // Before the first load the cache does not know the key: the file's list is the old one.
      const list = key in cache ? next(cache[key]) : null
      if (list) cache[key] = list
      return update((searches) => {
        const written = list ?? next(searches[key] ?? [])
        if (!list) cache[key] = written
        return { ...searches, [key]: written }
      }, 'save')
    }

    function forget(text) {
      const t = (text ?? '').trim()
      if (!key || !t) return Promise.resolve()
      const drop = (list) => list.filter((e) => !same(e, t))
      if (key in cache) cache[key] = drop(cache[key])
      return update((searches) => {
        const { [key]: old = [], ...rest } = searches
        const list = drop(old)
        return list.length ? { ...rest, [key]: list } : rest
      }, 'update')
    }

    // This key's history, or with no key every history.
    function clear() {
      if (key) delete cache[key]
      else for (const k of Object.keys(cache)) delete cache[k]
      return update((searches) => {
        if (!key) return {}
        const { [key]: _dropped, ...rest } = searches
        return rest
      }, 'clear')
    }

    return { suggestions, filter, remember, forget, clear, load }
  }
}

export const useRecentSearches = createRecentSearches()
