import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createGameLauncherStore, mergeIgdbRecord } from '../src/stores/gameLauncher.js'
import { createLibraryActions } from '../src/pages/gameLauncher/library.js'
import {
  fetchIntoCopy, folderOf, formatDrawerPlayTime, formatDrawerSize, handleDrawerKey, splitGenres, tweakLabel,
} from '../src/pages/gameLauncher/settingsDrawer.js'
import { createToastDouble } from './toastDouble.js'

const record = (extra = {}) => ({
  id: 1, name: 'Doom', summary: null, releaseDate: null, coverUrl: null, heroUrl: null, genres: [], developer: null,
  publisher: null, rating: null, screenshots: [], ...extra,
})

describe('merging a catalogue record', () => {
  const game = { id: 'g', name: 'Doom', description: 'old', genres: ['Old'], developer: 'Dev0', publisher: 'Pub0', releaseDate: '1990-01-01', coverImage: 'cover0', heroImage: 'hero0' }
  it.each([
    ['an empty record keeps everything', record(), { description: 'old', genres: ['Old'], developer: 'Dev0', publisher: 'Pub0', releaseDate: '1990-01-01', coverImage: 'hero0', heroImage: 'hero0' }],
    ['a full record replaces everything', record({ summary: 'new', genres: ['Shooter'], developer: 'id', publisher: 'GT', releaseDate: '1993-12-10', coverUrl: 'c', heroUrl: 'h' }),
      { description: 'new', genres: ['Shooter'], developer: 'id', publisher: 'GT', releaseDate: '1993-12-10', coverImage: 'c', heroImage: 'h' }],
    ['no hero: the first screenshot is the hero and the cover', record({ screenshots: ['s1', 's2'] }), { heroImage: 's1', coverImage: 's1' }],
    ['a cover without a hero keeps the game hero', record({ coverUrl: 'c' }), { heroImage: 'hero0', coverImage: 'c' }],
  ])('%s', (_name, rec, want) => expect(mergeIgdbRecord(game, rec)).toMatchObject(want))

  it('a game without images takes none from an empty record', () =>
    expect(mergeIgdbRecord({ id: 'g', name: 'x' }, record())).toMatchObject({ coverImage: undefined, heroImage: undefined }))
})

// The store over a fake back end with a settable clock.
function harness({ search = () => [], files = {} } = {}) {
  let clock = Date.UTC(2026, 11, 26, 18, 0, 0)
  const calls = []
  const pauses = []
  const saved = { ...files }
  let tokens = 0
  const answers = {
    igdb_authenticate: () => ({ accessToken: `token-${++tokens}`, expiresIn: 3600, tokenType: 'bearer' }),
    igdb_search_games: (args) => search(args),
  }
  const log = { log: vi.fn(), warn: vi.fn(), error: vi.fn() }
  const useStore = createGameLauncherStore({
    invoke: async (cmd, args) => {
      calls.push({ cmd, args })
      return answers[cmd](args)
    },
    listen: async () => () => {},
    openStore: async () => ({ get: async (k) => saved[k], set: async (k, v) => { saved[k] = JSON.parse(JSON.stringify(v)) }, save: async () => {} }),
    now: () => new Date(clock),
    uuid: () => 'id',
    console: log,
    sleep: async (ms) => { pauses.push(ms) },
  })
  return { store: useStore(), calls, saved, pauses, log, advance: (ms) => { clock += ms } }
}

describe('catalogue access from the store', () => {
  beforeEach(() => setActivePinia(createPinia()))

  it('authenticates with empty credentials, reuses the token, and renews one that expires within 5 minutes', async () => {
    const h = harness({ search: () => [record()] })
    await h.store.igdbSearchGames('Doom', 5)
    expect(h.calls).toEqual([
      { cmd: 'igdb_authenticate', args: { clientId: '', clientSecret: '' } },
      { cmd: 'igdb_search_games', args: { clientId: '', accessToken: 'token-1', query: 'Doom', limit: 5 } },
    ])
    h.advance((3600 - 301) * 1000) // expires in 5 minutes and a second: still good
    await h.store.igdbSearchGames('Quake', 1)
    expect(h.calls.filter((c) => c.cmd === 'igdb_authenticate')).toHaveLength(1)
    h.advance(61 * 1000) // now it expires in 4 minutes
    await h.store.igdbSearchGames('Hexen', 1)
    expect(h.calls.filter((c) => c.cmd === 'igdb_authenticate')).toHaveLength(2)
    expect(h.calls.at(-1).args.accessToken).toBe('token-2')
  })

  it('the token is never written to the store file', async () => {
    const h = harness({ search: () => [record({ summary: 's' })], files: { games: [{ id: 'a', name: 'Doom' }] } })
    await h.store.init()
    await h.store.syncAllGamesWithIgdb()
    expect(JSON.stringify(h.saved)).not.toContain('token-1')
  })

  it('sync merges every game in library order, pauses 500 ms after each, and goes on past a missing or failing game', async () => {
    const h = harness({
      files: { games: [{ id: 'a', name: 'Doom' }, { id: 'b', name: 'Unknown' }, { id: 'c', name: 'Broken' }, { id: 'd', name: 'Quake', description: 'mine' }] },
      search: ({ query }) => {
        if (query === 'Broken') throw 'IGDB API returned HTTP 500'
        if (query === 'Unknown') return []
        return [record({ name: query, summary: query === 'Doom' ? 'Demons' : null, genres: ['Shooter'], coverUrl: `https://img/${query}.jpg` })]
      },
    })
    await h.store.init()
    await h.store.syncAllGamesWithIgdb()
    expect(h.calls.filter((c) => c.cmd === 'igdb_search_games').map((c) => [c.args.query, c.args.limit])).toEqual([['Doom', 1], ['Unknown', 1], ['Broken', 1], ['Quake', 1]])
    expect(h.pauses).toEqual([500, 500, 500, 500])
    const games = Object.fromEntries(h.saved.games.map((g) => [g.id, g]))
    expect(games.a).toMatchObject({ description: 'Demons', genres: ['Shooter'], coverImage: 'https://img/Doom.jpg' })
    expect(games.b.coverImage).toBeUndefined()
    expect(games.d).toMatchObject({ description: 'mine', coverImage: 'https://img/Quake.jpg' })
    expect(h.log.warn).toHaveBeenCalledWith('Could not find game on IGDB:', 'Unknown')
    expect(h.log.error).toHaveBeenCalledWith('Failed to sync game with IGDB:', 'IGDB API returned HTTP 500')
  })

  it('the page action logs and toasts the run, and an escaping error', async () => {
    const toast = createToastDouble()
    const logger = { info: vi.fn(), error: vi.fn() }
    const ok = createLibraryActions({ store: { syncAllGamesWithIgdb: async () => {} }, toast, logger })
    await ok.syncAll()
    expect(logger.info.mock.calls.map((c) => c[1])).toEqual(['Syncing IGDB metadata and media for all games', 'IGDB sync completed'])
    expect(toast.shown.map((c) => [c.kind, c.title])).toEqual([['loading', 'Syncing IGDB data...'], ['success', 'IGDB data synced successfully']])
    const bad = createLibraryActions({ store: { syncAllGamesWithIgdb: async () => { throw new Error('store gone') } }, toast, logger })
    await bad.syncAll()
    expect(logger.error).toHaveBeenCalledWith('GameLauncher', 'Failed to sync IGDB data', { error: 'store gone' })
    expect(toast.last()).toMatchObject({ kind: 'error', title: 'Failed to sync IGDB data' })
  })
})

describe('settings drawer texts', () => {
  it.each([
    ['none', undefined, 'Not calculated'],
    ['kilobytes', 500 * 1024, '500 KB'],
    ['megabytes', 1.5 * 1024 ** 2, '2 MB'],
    ['gigabytes with two decimals', 1.256 * 1024 ** 3, '1.26 GB'],
  ])('size: %s', (_name, bytes, text) => expect(formatDrawerSize(bytes)).toBe(text))

  it.each([[0, '0 minutes'], [59, '59 minutes'], [60, '1h 0m'], [135, '2h 15m']])('play time %i', (minutes, text) =>
    expect(formatDrawerPlayTime(minutes)).toBe(text))

  it.each([
    ['gpu-priority-high', 'Gpu Priority High'],
    ['disable-game-dvr', 'Game Dvr'],
    ['enable-hags', 'Hags'],
    ['tcp-no-delay', 'Tcp No Delay'],
  ])('tweak %s', (id, label) => expect(tweakLabel(id)).toBe(label))

  it.each([
    ['trimmed, empty parts dropped', ' FPS, Action ,, ', ['FPS', 'Action']],
    ['only commas', ', ,', []],
  ])('genres: %s', (_name, text, want) => expect(splitGenres(text)).toEqual(want))

  it.each([
    ['a Windows path', 'C:\\Games\\Doom\\doom.exe', 'C:\\Games\\Doom'],
    ['no backslash', 'doom.exe', 'doom.exe'],
  ])('folder of %s', (_name, path, want) => expect(folderOf(path)).toBe(want))
})

describe('fetching into the drawer copy', () => {
  it('copies the fields the record has, and only those', async () => {
    const toast = createToastDouble()
    const copy = { name: 'Edited name', description: 'keep', developer: 'keep dev' }
    const store = { igdbSearchGames: vi.fn(async () => [record({ name: 'DOOM', genres: ['Shooter', 'Action'], coverUrl: 'c', publisher: 'GT' }), record({ name: 'Doom 2' })]) }
    const text = await fetchIntoCopy({ copy, storedName: 'Doom', store, toast })
    expect(store.igdbSearchGames).toHaveBeenCalledWith('Doom', 5)
    expect(copy).toEqual({ name: 'Edited name', description: 'keep', developer: 'keep dev', genres: ['Shooter', 'Action'], publisher: 'GT', coverImage: 'c' })
    expect(text).toBe('Shooter, Action')
    expect(toast.last()).toMatchObject({ kind: 'success', title: 'Metadata fetched from IGDB', description: 'Found: DOOM' })
  })

  it.each([
    ['no record', async () => [], { kind: 'error', title: 'Game not found on IGDB' }],
    ['a failure', async () => { throw 'IGDB API returned HTTP 401 Unauthorized' }, { kind: 'error', title: 'Failed to fetch from IGDB', description: 'IGDB API returned HTTP 401 Unauthorized' }],
  ])('%s leaves the copy alone', async (_name, search, want) => {
    const toast = createToastDouble()
    const copy = { name: 'Doom' }
    expect(await fetchIntoCopy({ copy, storedName: 'Doom', store: { igdbSearchGames: search }, toast })).toBeNull()
    expect(copy).toEqual({ name: 'Doom' })
    expect(toast.last()).toMatchObject(want)
  })
})

describe('drawer keys', () => {
  // A tab change focuses the first field 50 ms later: run that inside the test, not after
  // the file's document is gone.
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => {
    vi.runOnlyPendingTimers()
    vi.useRealTimers()
  })

  function setup(tab = 'general') {
    document.body.innerHTML = `<div id="panel"><input id="a"><textarea id="t"></textarea><button id="b">x</button><button id="off" disabled>y</button><input id="c"></div>`
    const state = { tab }
    const ctx = {
      tab: () => state.tab, setTab: vi.fn((t) => { state.tab = t }), panel: () => document.getElementById('panel'),
      save: vi.fn(), close: vi.fn(), browse: vi.fn(), fetch: vi.fn(), computeSize: vi.fn(),
    }
    const key = (k, target, extra = {}) => {
      const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra })
      Object.defineProperty(event, 'target', { value: document.getElementById(target) })
      return { taken: handleDrawerKey(event, ctx), event }
    }
    return { ctx, key, state, focused: () => document.activeElement?.id }
  }

  it('Escape closes and keeps the key from other handlers; Ctrl+S saves', () => {
    const { ctx, key } = setup()
    const { taken, event } = key('Escape', 'a')
    expect(taken).toBe(true)
    expect(event.defaultPrevented).toBe(true)
    expect(ctx.close).toHaveBeenCalled()
    key('s', 'a', { ctrlKey: true })
    expect(ctx.save).toHaveBeenCalled()
  })

  it('↓ and ↑ walk the enabled fields with wrap-around, Enter in an input moves on, a text area keeps its arrows', () => {
    const { key, focused } = setup()
    key('ArrowDown', 'a')
    expect(focused()).toBe('t')
    expect(key('ArrowDown', 't').taken).toBe(false)
    key('ArrowDown', 'b')
    expect(focused()).toBe('c')
    key('Enter', 'c')
    expect(focused()).toBe('a')
    key('ArrowUp', 'a')
    expect(focused()).toBe('c')
  })

  it('1-3 pick a tab outside inputs, Ctrl+arrows step without wrapping, Alt keys act on their tab only', () => {
    const { ctx, key, state } = setup()
    expect(key('2', 'a').taken).toBe(false)
    key('2', 'b')
    expect(state.tab).toBe('metadata')
    key('ArrowRight', 'b', { ctrlKey: true })
    key('ArrowRight', 'b', { ctrlKey: true })
    expect(state.tab).toBe('tweaks')
    key('1', 'b')
    key('ArrowLeft', 'b', { ctrlKey: true })
    expect(state.tab).toBe('general')
    key('f', 'b', { altKey: true })
    expect(ctx.fetch).not.toHaveBeenCalled()
    key('b', 'b', { altKey: true })
    expect(ctx.browse).toHaveBeenCalled()
    state.tab = 'metadata'
    key('f', 'b', { altKey: true })
    key('c', 'b', { altKey: true })
    expect(ctx.fetch).toHaveBeenCalled()
    expect(ctx.computeSize).toHaveBeenCalled()
  })
})
