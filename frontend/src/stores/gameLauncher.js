import { defineStore } from 'pinia'
import { invoke } from '../shell/core.js'
import { listen } from '../shell/event.js'
import { Store } from '../shell/store.js'
import { getErrorMessage } from '../services/privileged.js'

export const GAME_LAUNCHER_FILE = 'game-launcher.json'
export const HISTORY_LIMIT = 100

export const PRESET_PROFILES = [
  {
    id: 'competitive-fps', name: 'Competitive FPS', description: 'Maximum performance, minimum latency', isPreset: true,
    tweakIds: ['gpu-priority-high', 'cpu-priority-gaming', 'system-responsiveness', 'scheduling-category-high',
      'sfio-priority-high', 'disable-game-dvr', 'disable-game-bar', 'fullscreen-optimizations',
      'disable-mouse-acceleration', 'keyboard-response', 'disable-network-throttling', 'tcp-ack-frequency',
      'tcp-no-delay', 'win32-priority-separation', 'ultimate-performance-plan'],
    appsToKill: [{ name: 'Chrome', processName: 'chrome.exe', restart: true }, { name: 'Discord', processName: 'Discord.exe', restart: true }],
    appsToRestart: [],
  },
  {
    id: 'balanced-gaming', name: 'Balanced Gaming', description: 'Good performance, keep background apps', isPreset: true,
    tweakIds: ['gpu-priority-high', 'cpu-priority-gaming', 'system-responsiveness', 'disable-game-dvr', 'disable-game-bar',
      'fullscreen-optimizations', 'disable-network-throttling', 'win32-priority-separation'],
    appsToKill: [],
    appsToRestart: [],
  },
  {
    id: 'streaming', name: 'Streaming Setup', description: 'Optimized for OBS/streaming', isPreset: true,
    tweakIds: ['gpu-priority-high', 'disable-game-dvr', 'disable-game-bar', 'fullscreen-optimizations',
      'disable-network-throttling', 'large-system-cache-disable'],
    appsToKill: [{ name: 'Chrome', processName: 'chrome.exe', restart: false }],
    appsToRestart: [],
  },
  {
    id: 'minimal', name: 'Minimal Tweaks', description: 'Light optimizations only', isPreset: true,
    tweakIds: ['fullscreen-optimizations', 'win32-priority-separation'],
    appsToKill: [],
    appsToRestart: [],
  },
]

export const defaultLauncherSettings = () => ({
  autoRevert: true,
  minimizeOnLaunch: true,
  showNotifications: true,
  defaultProfileId: 'balanced-gaming',
  showHiddenGames: false,
  defaultView: 'grid',
  sortBy: 'name',
  sortOrder: 'asc',
  gridSize: 'medium',
})

// Old versions kept these catalogue credentials in the file; they are dropped on load.
const RETIRED_SETTINGS = ['steamGridDbApiKey', 'igdbClientId', 'igdbClientSecret', 'igdbAccessToken', 'igdbTokenExpiry']

// A launch-argument text as the game receives it: a backslash takes the next character
// literally, double quotes group, blanks outside quotes separate; null when there is none.
export function splitLaunchArgs(text) {
  if (!text || !text.trim()) return null
  const args = []
  let current = ''
  let quoted = false
  for (let i = 0; i < text.length; i++) {
    const c = text[i]
    if (c === '\\' && i + 1 < text.length) {
      current += text[++i]
    } else if (c === '"') {
      quoted = !quoted
    } else if (!quoted && /\s/.test(c)) {
      if (current) args.push(current)
      current = ''
    } else {
      current += c
    }
  }
  if (quoted) throw new Error('Launch arguments contain an unterminated quote')
  if (current) args.push(current)
  return args.length ? args : null
}

// A catalogue access token is renewed when it expires within this margin.
export const TOKEN_MARGIN_MS = 300000
export const SYNC_PAUSE_MS = 500

const present = (value) => value !== null && value !== undefined && value !== ''

// The fields a catalogue record brings to a game; the game's own values stay where the
// record has none.
export function mergeIgdbRecord(game, record) {
  const hero = record.heroUrl || record.screenshots?.[0] || game.heroImage
  return {
    description: present(record.summary) ? record.summary : game.description,
    genres: record.genres?.length ? record.genres : game.genres,
    developer: present(record.developer) ? record.developer : game.developer,
    publisher: present(record.publisher) ? record.publisher : game.publisher,
    releaseDate: present(record.releaseDate) ? record.releaseDate : game.releaseDate,
    coverImage: record.coverUrl || hero || game.coverImage,
    heroImage: hero,
  }
}

// Whole minutes between two ISO times, rounded to the nearest.
export const sessionMinutes = (startTime, endTime) => Math.round((Date.parse(endTime) - Date.parse(startTime)) / 60000)

// The store of the game launcher. `deps` replaces the shell in tests: {invoke, listen, openStore,
// now, uuid, console, sleep}.
export function createGameLauncherStore(deps = {}) {
  const call = deps.invoke ?? invoke
  const subscribe = deps.listen ?? listen
  const openStore = deps.openStore ?? ((file) => Store.load(file))
  const now = deps.now ?? (() => new Date())
  const uuid = deps.uuid ?? (() => crypto.randomUUID())
  const log = deps.console ?? console
  const sleep = deps.sleep ?? ((ms) => new Promise((resolve) => setTimeout(resolve, ms)))
  let file = null
  let subscribed = false
  // The catalogue token lives in memory only, for as long as the application runs.
  let token = null

  return defineStore('gameLauncher', {
    state: () => ({
      games: [],
      profiles: [...PRESET_PROFILES],
      settings: defaultLauncherSettings(),
      activeSession: null,
      launchHistory: [],
      loading: false,
      initialized: false,
      error: null,
      runningPid: null,
    }),

    actions: {
      async init() {
        if (this.initialized) return
        this.loading = true
        this.error = null
        try {
          file = await openStore(GAME_LAUNCHER_FILE)
          const stored = (await file.get('games')) ?? []
          const hadRetired = stored.some((g) => 'steamGridDbId' in g)
          this.games = stored.map(({ steamGridDbId: _drop, ...game }) => game)
          if (hadRetired) await this.saveGames()
          const own = ((await file.get('profiles')) ?? []).filter((p) => !p.isPreset)
          this.profiles = [...PRESET_PROFILES, ...own]
          const settings = { ...((await file.get('settings')) ?? {}) }
          const retired = RETIRED_SETTINGS.some((k) => k in settings)
          for (const key of RETIRED_SETTINGS) delete settings[key]
          this.settings = { ...defaultLauncherSettings(), ...settings }
          if (retired) {
            await file.set('settings', settings)
            await file.save()
          }
          this.activeSession = (await file.get('activeSession')) ?? null
          this.launchHistory = (await file.get('launchHistory')) ?? []
          if (!subscribed) {
            subscribed = true
            await subscribe('game-closed', (event) => {
              if (this.activeSession && event.payload?.sessionId === this.activeSession.id) return this.endSession()
            })
          }
          this.initialized = true
          log.log('Game launcher store initialized:', {
            games: this.games.length, profiles: this.profiles.length, history: this.launchHistory.length,
          })
        } catch (error) {
          this.error = 'Failed to load game launcher data'
          this.profiles = [...PRESET_PROFILES]
          log.error('Failed to load game launcher data', error)
        } finally {
          this.loading = false
        }
      },

      async saveGames() {
        try {
          await file.set('games', this.games)
          await file.save()
        } catch (error) {
          this.error = 'Failed to save games'
          log.error('Failed to save games', error)
        }
      },

      async saveKey(key, value) {
        try {
          await file.set(key, value)
          await file.save()
        } catch (error) {
          log.error(`Failed to save ${key}`, error)
        }
      },

      async addGame(fields) {
        const at = now().toISOString()
        const game = {
          ...fields, id: uuid(), createdAt: at, updatedAt: at, playCount: 0, totalPlayTime: 0,
          isFavorite: false, isHidden: false, completionStatus: 'not_played',
        }
        this.games.push(game)
        await this.saveGames()
        return game
      },

      async updateGame(id, fields) {
        const index = this.games.findIndex((g) => g.id === id)
        if (index < 0) return
        this.games[index] = { ...this.games[index], ...fields, updatedAt: now().toISOString() }
        await this.saveGames()
      },

      async removeGame(id) {
        this.games = this.games.filter((g) => g.id !== id)
        await this.saveGames()
      },

      getProfile(id) {
        return this.profiles.find((p) => p.id === id) ?? this.profiles.find((p) => p.id === 'balanced-gaming')
      },

      async launchGame(id) {
        const game = this.games.find((g) => g.id === id)
        if (!game) throw new Error('Game not found')
        // A launch during a session books that session first: its play time, history entry and
        // reverts, and the power plan read next is the untweaked one.
        if (this.activeSession) await this.endSession()
        const profile = this.getProfile(game.profileId)
        let originalPowerPlan
        try {
          originalPowerPlan = await call('get_current_power_plan')
        } catch (error) {
          log.warn('Failed to read the current power plan', getErrorMessage(error))
        }
        let appsKilled = []
        if (profile.appsToKill.length) {
          try {
            appsKilled = await call('kill_processes', { processNames: profile.appsToKill.map((a) => a.processName) })
          } catch (error) {
            log.warn('Failed to close apps', getErrorMessage(error))
          }
        }
        const tweaksApplied = []
        for (const tweakId of profile.tweakIds) {
          try {
            await call('apply_game_boost_tweak', { tweakId })
            tweaksApplied.push(tweakId)
          } catch (error) {
            log.warn(`Failed to apply tweak ${tweakId}`, getErrorMessage(error))
          }
        }
        const args = splitLaunchArgs(game.launchArgs)
        const launch = { executablePath: game.executablePath, args }
        if (game.workingDirectory) launch.workingDir = game.workingDirectory
        const pid = await call('launch_game', launch)
        await this.updateGame(id, { playCount: (game.playCount ?? 0) + 1, lastPlayed: now().toISOString() })
        const session = { id: uuid(), gameId: id, profileId: profile.id, startTime: now().toISOString(), tweaksApplied, appsKilled }
        if (originalPowerPlan !== undefined) session.originalPowerPlan = originalPowerPlan
        this.activeSession = session
        await this.saveKey('activeSession', session)
        if (tweaksApplied.includes('cpu-priority-gaming') && pid) {
          try {
            await call('set_process_priority', { pid, priority: 'high' })
          } catch (error) {
            log.warn('Failed to raise the game priority', getErrorMessage(error))
          }
        }
        this.runningPid = pid ?? null
        if (pid) {
          try {
            await call('watch_process', { pid, sessionId: session.id, executablePath: game.executablePath })
          } catch (error) {
            log.warn('Failed to start process monitoring', getErrorMessage(error))
          }
        }
        return pid
      },

      // Empty credentials make the back end use its configured ones.
      async igdbSearchGames(query, limit) {
        if (!token || token.expiresAt - now().getTime() <= TOKEN_MARGIN_MS) {
          const auth = await call('igdb_authenticate', { clientId: '', clientSecret: '' })
          token = { accessToken: auth.accessToken, expiresAt: now().getTime() + auth.expiresIn * 1000 }
        }
        return call('igdb_search_games', { clientId: '', accessToken: token.accessToken, query, limit })
      },

      // Each game in library order: its first search result merged in; a game's failure is
      // logged and the next one follows.
      async syncAllGamesWithIgdb() {
        for (const game of [...this.games]) {
          try {
            const [record] = await this.igdbSearchGames(game.name, 1)
            if (!record) log.warn('Could not find game on IGDB:', game.name)
            else await this.updateGame(game.id, mergeIgdbRecord(this.games.find((g) => g.id === game.id) ?? game, record))
          } catch (error) {
            log.error('Failed to sync game with IGDB:', error)
          }
          await sleep(SYNC_PAUSE_MS)
        }
      },

      async endSession() {
        const session = this.activeSession
        if (!session) return
        const endTime = now().toISOString()
        const duration = sessionMinutes(session.startTime, endTime)
        const game = this.games.find((g) => g.id === session.gameId)
        if (game) await this.updateGame(game.id, { totalPlayTime: (game.totalPlayTime ?? 0) + duration })
        const profile = this.profiles.find((p) => p.id === session.profileId)
        this.launchHistory = [{
          id: uuid(), gameId: session.gameId, gameName: game?.name ?? 'Unknown Game', startTime: session.startTime, endTime,
          duration, profileUsed: profile?.name ?? 'Unknown Profile', tweaksApplied: session.tweaksApplied,
        }, ...this.launchHistory].slice(0, HISTORY_LIMIT)
        await this.saveKey('launchHistory', this.launchHistory)
        if (this.settings.autoRevert && session.tweaksApplied?.length) {
          for (const tweakId of session.tweaksApplied) {
            try {
              await call('revert_game_boost_tweak', { tweakId })
            } catch (error) {
              log.warn(`Failed to revert tweak ${tweakId}`, getErrorMessage(error))
            }
          }
        }
        this.activeSession = null
        this.runningPid = null
        await this.saveKey('activeSession', null)
      },
    },
  })
}

export const useGameLauncherStore = createGameLauncherStore()
