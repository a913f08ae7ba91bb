// The game settings drawer's logic apart from its widgets: its texts, the genre field, the
// catalogue fetch into the drawer's copy, and the drawer's keys.

export const DRAWER_TABS = ['general', 'metadata', 'tweaks']

export const DRAWER_PLATFORMS = [
  { value: 'steam', label: 'Steam' },
  { value: 'epic', label: 'Epic Games' },
  { value: 'xbox', label: 'Xbox' },
  { value: 'gog', label: 'GOG Galaxy' },
  { value: 'ubisoft', label: 'Ubisoft Connect' },
  { value: 'ea', label: 'EA App' },
  { value: 'battlenet', label: 'Battle.net' },
  { value: 'itch', label: 'itch.io' },
  { value: 'standalone', label: 'Standalone' },
]

const GIB = 1024 ** 3
const MIB = 1024 ** 2
export function formatDrawerSize(bytes) {
  if (bytes === null || bytes === undefined) return 'Not calculated'
  if (bytes >= GIB) return `${(bytes / GIB).toFixed(2)} GB`
  if (bytes >= MIB) return `${(bytes / MIB).toFixed(0)} MB`
  return `${(bytes / 1024).toFixed(0)} KB`
}

export const formatDrawerPlayTime = (minutes = 0) =>
  (minutes < 60 ? `${minutes} minutes` : `${Math.floor(minutes / 60)}h ${minutes % 60}m`)

// gpu-priority-high → "Gpu Priority High", disable-game-dvr → "Game Dvr".
export const tweakLabel = (id) =>
  id.replace(/^(disable|enable)-/, '').split('-').map((w) => w.charAt(0).toUpperCase() + w.slice(1)).join(' ')

// The genre field's text as a list; an empty list means no genres.
export const splitGenres = (text) => text.split(',').map((g) => g.trim()).filter(Boolean)

// The folder of a Windows path: everything before its last backslash.
export const folderOf = (path) => (path.includes('\\') ? path.slice(0, path.lastIndexOf('\\')) : path)

const errorText = (error) => (error instanceof Error ? error.message : typeof error === 'string' ? error : error?.message ?? String(error))
const present = (value) => value !== null && value !== undefined && value !== ''

// Copies the first catalogue record for the game's stored name into `copy`, each field only
// when the record has it. Answers the genres text to show, or null when it is unchanged.
export async function fetchIntoCopy({ copy, storedName, store, toast }) {
  const id = toast.loading('Searching IGDB...')
  try {
    const [record] = await store.igdbSearchGames(storedName, 5)
    if (!record) {
      toast.error('Game not found on IGDB', { id })
      return null
    }
    let genresText = null
    if (present(record.summary)) copy.description = record.summary
    if (record.genres?.length) {
      copy.genres = [...record.genres]
      genresText = record.genres.join(', ')
    }
    if (present(record.developer)) copy.developer = record.developer
    if (present(record.publisher)) copy.publisher = record.publisher
    if (present(record.releaseDate)) copy.releaseDate = record.releaseDate
    if (present(record.coverUrl)) copy.coverImage = record.coverUrl
    if (present(record.heroUrl)) copy.heroImage = record.heroUrl
    toast.success('Metadata fetched from IGDB', { id, description: `Found: ${record.name}` })
    return genresText
  } catch (error) {
    toast.error('Failed to fetch from IGDB', { id, description: errorText(error) })
    return null
  }
}

const FIELD_SELECTOR = 'input:not([disabled]), textarea:not([disabled]), button:not([disabled]), [role="combobox"]:not([disabled])'

// The focusable fields of the active tab, in document order.
export const tabFields = (panel) => (panel ? [...panel.querySelectorAll(FIELD_SELECTOR)] : [])

// The drawer's keys. ctx: {tab(), setTab(name), panel(), save(), close(), browse(), fetch(),
// computeSize()}. Answers whether the key was taken.
export function handleDrawerKey(event, ctx) {
  const target = event.target
  const inText = target?.tagName === 'TEXTAREA'
  const inList = target?.getAttribute?.('role') === 'combobox' || target?.getAttribute?.('role') === 'listbox' || target?.closest?.('[role="listbox"]')
  const inInput = target?.tagName === 'INPUT'
  const take = (action) => {
    event.preventDefault()
    event.stopPropagation()
    event.stopImmediatePropagation?.()
    action()
    return true
  }
  const focusFirstSoon = () => setTimeout(() => tabFields(ctx.panel())[0]?.focus(), 50)
  const moveFocus = (step) => {
    const fields = tabFields(ctx.panel())
    if (!fields.length) return
    const at = fields.indexOf(target)
    fields[(at + step + fields.length) % fields.length].focus()
  }

  if (event.ctrlKey && (event.key === 's' || event.key === 'S')) return take(ctx.save)
  if (event.key === 'Escape') return take(ctx.close)
  if ((event.key === 'ArrowDown' || event.key === 'ArrowUp') && !event.ctrlKey && !inText && !inList) {
    return take(() => moveFocus(event.key === 'ArrowDown' ? 1 : -1))
  }
  if (event.key === 'Enter' && inInput) return take(() => moveFocus(1))
  if (['1', '2', '3'].includes(event.key) && !inInput && !inText && !event.ctrlKey && !event.altKey) {
    return take(() => {
      ctx.setTab(DRAWER_TABS[Number(event.key) - 1])
      focusFirstSoon()
    })
  }
  if (event.ctrlKey && (event.key === 'ArrowLeft' || event.key === 'ArrowRight')) {
    const at = DRAWER_TABS.indexOf(ctx.tab())
    const next = Math.min(DRAWER_TABS.length - 1, Math.max(0, at + (event.key === 'ArrowRight' ? 1 : -1)))
    return take(() => {
      ctx.setTab(DRAWER_TABS[next])
      focusFirstSoon()
    })
  }
  if (event.altKey) {
    const key = event.key.toLowerCase()
    if (key === 'b' && ctx.tab() === 'general') return take(ctx.browse)
    if (key === 'f' && ctx.tab() === 'metadata') return take(ctx.fetch)
    if (key === 'c' && ctx.tab() === 'metadata') return take(ctx.computeSize)
  }
  return false
}
