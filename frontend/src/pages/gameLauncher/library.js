// The library view's logic apart from its widgets: the filtered list, the card texts, and the
// launch, detection and import flows with their logs and toasts.

export const CATEGORY = 'GameLauncher'

export const PLATFORM_OPTIONS = [
  { value: 'steam', label: 'Steam' },
  { value: 'epic', label: 'Epic Games' },
  { value: 'xbox', label: 'Xbox' },
  { value: 'gog', label: 'GOG' },
  { value: 'standalone', label: 'Standalone' },
]

const PLATFORM_MARKS = { steam: '🎮', epic: '🎯', xbox: '🎲', gog: '🌟' }
export const platformMark = (platform) => PLATFORM_MARKS[platform] ?? '💿'

const errorText = (error) => (error instanceof Error ? error.message : typeof error === 'string' ? error : error?.message ?? String(error))

// Every genre of the library, once each, sorted.
export const libraryGenres = (games) => [...new Set(games.flatMap((g) => g.genres ?? []))].sort((a, b) => a.localeCompare(b))

// The games the grid shows: favourites first, then by name; hidden games are listed too.
export function visibleGames(games, { view = 'all', genre = 'all', search = '' } = {}) {
  const needle = search.trim().toLowerCase()
  return games
    .filter((g) => view !== 'favorites' || g.isFavorite)
    .filter((g) => genre === 'all' || (g.genres ?? []).includes(genre))
    .filter((g) => !needle || g.name.toLowerCase().includes(needle))
    .sort((a, b) => (a.isFavorite === b.isFavorite ? a.name.localeCompare(b.name) : a.isFavorite ? -1 : 1))
}

const GIB = 1024 ** 3
const MIB = 1024 ** 2
export function formatSize(bytes) {
  if (bytes >= GIB) return `${(bytes / GIB).toFixed(1)} GB`
  if (bytes >= MIB) return `${(bytes / MIB).toFixed(0)} MB`
  return `${(bytes / 1024).toFixed(0)} KB`
}

export const formatPlayTime = (minutes) => (minutes < 60 ? `${minutes}m` : `${Math.floor(minutes / 60)}h ${minutes % 60}m`)

export function formatLastPlayed(iso, now = new Date()) {
  const at = new Date(iso)
  const minutes = Math.floor((now - at) / 60000)
  if (minutes < 1) return 'Just now'
  if (minutes < 60) return `${minutes}m ago`
  const hours = Math.floor(minutes / 60)
  if (hours < 24) return `${hours}h ago`
  const days = Math.floor(hours / 24)
  if (days < 7) return `${days}d ago`
  if (days < 30) return `${Math.floor(days / 7)}w ago`
  return at.toLocaleDateString()
}

// The name a browsed executable suggests: its file name without a final .exe/.bat/.cmd/.lnk.
export const nameFromPath = (path) => path.slice(Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/')) + 1).replace(/\.(exe|bat|cmd|lnk)$/i, '')

// The detected entries that are not in the library yet, by executable path without case.
export function newDetections(detected, games) {
  const known = new Set(games.map((g) => g.executablePath?.toLowerCase()))
  return detected.filter((d) => !known.has(d.executablePath?.toLowerCase()))
}

// The flows of the page. `store` is the gameLauncher store; `toast` and `logger` the shell's.
export function createLibraryActions({ store, invoke, toast, logger, stopMusic = () => {} }) {
  let launching = false

  async function launch(game) {
    if (launching) return
    launching = true
    stopMusic()
    logger.info(CATEGORY, `Launching game: ${game.name}`, { gameId: game.id })
    const id = toast.loading(`Launching ${game.name}...`)
    try {
      await store.launchGame(game.id)
      logger.info(CATEGORY, `Game launched: ${game.name}`)
      toast.success(`${game.name} launched`, { id, description: 'Tweaks applied successfully' })
    } catch (error) {
      logger.error(CATEGORY, `Failed to launch: ${game.name}`, { error: errorText(error) })
      toast.error(`Failed to launch ${game.name}`, { id, description: errorText(error) })
    } finally {
      launching = false
    }
  }

  async function toggleFavorite(game) {
    const isFavorite = !game.isFavorite
    await store.updateGame(game.id, { isFavorite })
    toast.success(`${game.name}${isFavorite ? ' added to favorites' : ' removed from favorites'}`)
  }

  // Answers the new entries, or null when detection failed.
  async function detect() {
    logger.info(CATEGORY, 'Starting game detection')
    try {
      const found = newDetections((await invoke('detect_all_games')) ?? [], store.games)
      logger.info(CATEGORY, `Detection complete: ${found.length} new games found`)
      if (found.length === 0) toast.info('No new games found', { description: 'All detected games are already in your library' })
      else toast.success(`Found ${found.length} new games`)
      return found
    } catch (error) {
      logger.error(CATEGORY, 'Failed to detect games', { error: errorText(error) })
      toast.error('Failed to detect games', { description: errorText(error) })
      return null
    }
  }

  // Adds the chosen entries in detection order; answers whether all were added.
  async function importGames(entries) {
    logger.info(CATEGORY, `Importing ${entries.length} games`)
    const id = toast.loading(`Importing ${entries.length} games...`)
    try {
      for (const e of entries) {
        await store.addGame({ name: e.name, executablePath: e.executablePath, platform: e.platform, platformGameId: e.platformGameId, profileId: 'balanced-gaming' })
      }
      logger.info(CATEGORY, `Import complete: ${entries.length} games added`)
      toast.success(`${entries.length} games imported successfully`, { id })
      return true
    } catch (error) {
      logger.error(CATEGORY, 'Failed to import games', { error: errorText(error) })
      toast.error('Failed to import games', { id, description: errorText(error) })
      return false
    }
  }

  // Every game's catalogue record merged in, one game after the other.
  async function syncAll() {
    logger.info(CATEGORY, 'Syncing IGDB metadata and media for all games')
    const id = toast.loading('Syncing IGDB data...')
    try {
      await store.syncAllGamesWithIgdb()
      logger.info(CATEGORY, 'IGDB sync completed')
      toast.success('IGDB data synced successfully', { id })
    } catch (error) {
      logger.error(CATEGORY, 'Failed to sync IGDB data', { error: errorText(error) })
      toast.error('Failed to sync IGDB data', { id, description: errorText(error) })
    }
  }

  return { launch, toggleFavorite, detect, importGames, syncAll, isLaunching: () => launching }
}
