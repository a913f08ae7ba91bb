import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent } from 'vue'
import { createLibraryActions, formatLastPlayed, formatPlayTime, formatSize, libraryGenres, nameFromPath, newDetections, visibleGames } from '../src/pages/gameLauncher/library.js'
import { createToastDouble } from './toastDouble.js'
import { installBridge, storeHandlers } from './bridge.js'

vi.mock('vue-sonner', () => ({
  toast: { loading: vi.fn(() => 1), success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() },
  Toaster: defineComponent({ name: 'Toaster', render: () => null }),
}))

const game = (name, extra = {}) => ({ id: `id-${name}`, name, executablePath: `C:\\Games\\${name}.exe`, platform: 'steam', isFavorite: false, genres: [], ...extra })

describe('library list', () => {
  const games = [
    game('zeta', { genres: ['Shooter'] }),
    game('Alpha', { genres: ['RPG', 'Shooter'] }),
    game('beta', { isFavorite: true, genres: ['RPG'] }),
    game('Hidden One', { isHidden: true }),
  ]
  const names = (filters) => visibleGames(games, filters).map((g) => g.name)

  it.each([
    ['all, favourites first then by name', {}, ['beta', 'Alpha', 'Hidden One', 'zeta']],
    ['favourites only', { view: 'favorites' }, ['beta']],
    ['one genre', { genre: 'Shooter' }, ['Alpha', 'zeta']],
    ['search ignores case', { search: 'ALP' }, ['Alpha']],
    ['search and genre together', { search: 'a', genre: 'RPG' }, ['beta', 'Alpha']],
    ['nothing matches', { search: 'nope' }, []],
  ])('%s', (_name, filters, expected) => expect(names(filters)).toEqual(expected))

  it('offers every genre once, sorted', () => expect(libraryGenres(games)).toEqual(['RPG', 'Shooter']))

  it('drops detections already in the library whatever the case of the path', () => {
    const detected = [{ executablePath: 'c:\\games\\ALPHA.EXE' }, { executablePath: 'C:\\Games\\New.exe' }]
    expect(newDetections(detected, games)).toEqual([{ executablePath: 'C:\\Games\\New.exe' }])
  })
})

describe('card texts', () => {
  it.each([
    ['kilobytes', 512 * 1024, '512 KB'],
    ['just under a megabyte', 1024 * 1024 - 1, '1024 KB'],
    ['megabytes without decimals', 300.6 * 1024 * 1024, '301 MB'],
    ['gigabytes with one decimal', 1.25 * 1024 ** 3, '1.3 GB'],
  ])('size: %s', (_name, bytes, text) => expect(formatSize(bytes)).toBe(text))

  it.each([
    ['minutes', 59, '59m'],
    ['an hour exactly', 60, '1h 0m'],
    ['hours and minutes', 135, '2h 15m'],
  ])('play time: %s', (_name, minutes, text) => expect(formatPlayTime(minutes)).toBe(text))

  const now = new Date('2026-12-26T12:00:00Z')
  const ago = (ms) => new Date(now - ms).toISOString()
  it.each([
    ['under a minute', ago(59_000), 'Just now'],
    ['minutes', ago(5 * 60_000), '5m ago'],
    ['hours', ago(3 * 3600_000 + 59 * 60_000), '3h ago'],
    ['days', ago(6 * 86400_000), '6d ago'],
    ['whole weeks', ago(20 * 86400_000), '2w ago'],
    ['a month and more gives the date', ago(30 * 86400_000), new Date(now - 30 * 86400_000).toLocaleDateString()],
  ])('last played: %s', (_name, iso, text) => expect(formatLastPlayed(iso, now)).toBe(text))

  it.each([
    ['exe', 'C:\\Games\\Doom\\DOOM.EXE', 'DOOM'],
    ['lnk in any case', 'C:\\Links\\My Game.LnK', 'My Game'],
    ['only the final extension', 'C:\\x\\game.v2.exe', 'game.v2'],
    ['other extensions stay', 'C:\\x\\tool.ps1', 'tool.ps1'],
  ])('name from a browsed %s', (_name, path, name) => expect(nameFromPath(path)).toBe(name))
})

describe('launch, detection and import flows', () => {
  const logger = () => ({ info: vi.fn(), error: vi.fn() })

  it.each([
    ['a launch that succeeds', async () => 4242, { kind: 'success', title: 'Doom launched', description: 'Tweaks applied successfully' }],
    ['a launch that fails', async () => { throw new Error('Launch arguments contain an unterminated quote') }, { kind: 'error', title: 'Failed to launch Doom', description: 'Launch arguments contain an unterminated quote' }],
  ])('%s turns the loading toast into its result', async (_name, launchGame, expected) => {
    const toast = createToastDouble()
    const actions = createLibraryActions({ store: { launchGame }, toast, logger: logger() })
    await actions.launch(game('Doom'))
    expect(toast.shown[0]).toMatchObject({ kind: 'loading', title: 'Launching Doom...' })
    expect(toast.last()).toMatchObject({ ...expected, id: toast.shown[0].id })
  })

  it('ignores a second launch while one runs', async () => {
    let finish
    const launchGame = vi.fn(() => (finish ? Promise.resolve(2) : new Promise((resolve) => { finish = resolve })))
    const actions = createLibraryActions({ store: { launchGame }, toast: createToastDouble(), logger: logger() })
    const first = actions.launch(game('Doom'))
    await actions.launch(game('Quake'))
    finish(1)
    await first
    await actions.launch(game('Quake'))
    expect(launchGame.mock.calls.map((c) => c[0])).toEqual(['id-Doom', 'id-Quake'])
  })

  it.each([
    ['nothing new', [game('Doom')], { kind: 'info', title: 'No new games found', description: 'All detected games are already in your library' }, 0],
    ['two new', [game('Doom'), game('Quake'), game('Hexen')], { kind: 'success', title: 'Found 2 new games' }, 2],
  ])('detection with %s', async (_name, detected, expected, count) => {
    const toast = createToastDouble()
    const actions = createLibraryActions({ store: { games: [game('Doom')] }, invoke: async () => detected, toast, logger: logger() })
    expect(await actions.detect()).toHaveLength(count)
    expect(toast.last()).toMatchObject(expected)
  })

  it('a failed detection shows its error and answers null', async () => {
    const toast = createToastDouble()
    const actions = createLibraryActions({ store: { games: [] }, invoke: async () => { throw 'scan failed' }, toast, logger: logger() })
    expect(await actions.detect()).toBeNull()
    expect(toast.last()).toMatchObject({ kind: 'error', title: 'Failed to detect games', description: 'scan failed' })
  })

  it('an import that fails part-way keeps the games added before it', async () => {
    const added = []
    const store = { addGame: async (g) => { if (g.name === 'Quake') throw new Error('disk full'); added.push(g) } }
    const toast = createToastDouble()
    const actions = createLibraryActions({ store, toast, logger: logger() })
    expect(await actions.importGames([game('Doom', { platformGameId: '1' }), game('Quake'), game('Hexen')])).toBe(false)
    expect(added).toEqual([{ name: 'Doom', executablePath: 'C:\\Games\\Doom.exe', platform: 'steam', platformGameId: '1', profileId: 'balanced-gaming' }])
    expect(toast.last()).toMatchObject({ kind: 'error', title: 'Failed to import games', description: 'disk full' })
  })
})

describe('the page', () => {
  beforeEach(() => {
    for (const c of ['log', 'warn', 'error', 'debug']) vi.spyOn(console, c).mockImplementation(() => {})
    setActivePinia(createPinia())
  })
  afterEach(() => {
    vi.restoreAllMocks()
    delete window.__MK_IPC__
    document.body.innerHTML = ''
  })

  async function mountPage(files, handlers = {}) {
    const store = storeHandlers(files)
    const bridge = installBridge({ ...store, 'plugin:event|listen': () => 1, ...handlers })
    // The page's event subscriptions, for the test to deliver events to.
    bridge.listeners = {}
    bridge.listen = (event, handler) => { bridge.listeners[event] = handler; return () => { delete bridge.listeners[event] } }
    const { createAppRouter } = await import('../src/router/index.js')
    const router = createAppRouter()
    router.push('/tools/game-launcher')
    await router.isReady()
    const { default: GameLauncher } = await import('../src/pages/gameLauncher/GameLauncher.vue')
    const wrapper = mount(GameLauncher, { global: { plugins: [router] }, attachTo: document.body })
    // The store has loaded once its last key has been read.
    await vi.waitFor(() => expect(bridge.calls.some((c) => c.args?.key === 'launchHistory')).toBe(true), { timeout: 5000 })
    await flushPromises()
    return { wrapper, bridge, store }
  }

  it('shows the stored games, marks the session game Playing and offers End Session', async () => {
    const stored = { games: [game('Doom'), game('Quake', { isFavorite: true })], activeSession: { id: 's1', gameId: 'id-Doom', startTime: new Date().toISOString(), tweaksApplied: [] } }
    const { wrapper } = await mountPage({ 'game-launcher.json': stored })
    expect(wrapper.findAll('[data-game-card] [data-name]').map((n) => n.text())).toEqual(['Quake', 'Doom'])
    expect(wrapper.find('[data-game-card="id-Doom"] [data-playing]').exists()).toBe(true)
    expect(wrapper.find('[data-game-card="id-Quake"] [data-playing]').exists()).toBe(false)
    expect(wrapper.find('[data-end-session]').exists()).toBe(true)
    wrapper.unmount()
  })

  it('an empty library says so; detection imports only the new games, preselected', async () => {
    const detected = [
      { name: 'Doom', executablePath: 'C:\\Games\\Doom.exe', platform: 'steam', platformGameId: '2280' },
      { name: 'Hexen', executablePath: 'D:\\Epic\\Hexen.exe', platform: 'epic', platformGameId: 'hx' },
    ]
    const { wrapper, store } = await mountPage({ 'game-launcher.json': {} }, { detect_all_games: () => detected })
    expect(wrapper.find('[data-no-games]').text()).toContain('No games found')

    await wrapper.find('[data-detect]').trigger('click')
    await vi.waitFor(() => expect(document.querySelector('[data-detected-dialog]')).not.toBeNull(), { timeout: 5000 })
    expect(document.querySelector('[data-selected-count]').textContent).toBe('2 selected')
    document.querySelector('[data-detected-row="C:\\\\Games\\\\Doom.exe"]').click()
    await flushPromises()
    const importButton = document.querySelector('[data-import]')
    expect(importButton.textContent).toBe('Import 1 Games')
    importButton.click()
    await vi.waitFor(() => expect(wrapper.findAll('[data-game-card]')).toHaveLength(1), { timeout: 5000 })
    const saved = store.saved['game-launcher.json'].games
    expect(saved.map((g) => [g.name, g.platform, g.platformGameId, g.profileId])).toEqual([['Hexen', 'epic', 'hx', 'balanced-gaming']])
    wrapper.unmount()
  })

  it('Play runs a session the card shows; End Session books it and reverts; the star toggles the favourite', async () => {
    const { toast } = await import('vue-sonner')
    const stored = { games: [game('Doom', { launchArgs: '-a "b c"', profileId: 'minimal' })] }
    const { wrapper, bridge, store } = await mountPage({ 'game-launcher.json': stored }, {
      get_current_power_plan: () => 'plan-1', apply_game_boost_tweak: () => 'ok', revert_game_boost_tweak: () => 'ok',
      launch_game: () => 4242, watch_process: () => null,
    })
    await wrapper.find('[data-game-card="id-Doom"] [data-play]').trigger('click')
    await vi.waitFor(() => expect(wrapper.find('[data-game-card="id-Doom"] [data-playing]').exists()).toBe(true), { timeout: 5000 })
    expect(bridge.calls.find((c) => c.cmd === 'launch_game').args).toMatchObject({ executablePath: 'C:\\Games\\Doom.exe', args: ['-a', 'b c'] })
    expect(toast.success).toHaveBeenCalledWith('Doom launched', expect.objectContaining({ description: 'Tweaks applied successfully' }))

    await wrapper.find('[data-end-session]').trigger('click')
    await vi.waitFor(() => expect(wrapper.find('[data-end-session]').exists()).toBe(false), { timeout: 5000 })
    expect(wrapper.find('[data-playing]').exists()).toBe(false)
    expect(bridge.calls.filter((c) => c.cmd === 'revert_game_boost_tweak').map((c) => c.args.tweakId)).toEqual(['fullscreen-optimizations', 'win32-priority-separation'])
    expect(store.saved['game-launcher.json'].launchHistory).toHaveLength(1)

    await wrapper.find('[data-game-card="id-Doom"] [data-favorite]').trigger('click')
    await vi.waitFor(() => expect(toast.success).toHaveBeenCalledWith('Doom added to favorites'), { timeout: 5000 })
    expect(store.saved['game-launcher.json'].games[0].isFavorite).toBe(true)
    wrapper.unmount()
  })

  const drawer = () => document.querySelector('[data-settings-drawer]')
  const field = (name) => document.querySelector(`[data-settings-drawer] [data-field="${name}"]`)
  const typeInto = async (el, value) => {
    el.value = value
    el.dispatchEvent(new Event('input'))
    await flushPromises()
  }

  it('Settings opens the drawer on a copy; Save Changes merges it; Remove Game removes at once', async () => {
    const stored = { games: [game('Doom', { playCount: 3, totalPlayTime: 135, genres: ['Shooter'] }), game('Quake')] }
    const { wrapper, store } = await mountPage({ 'game-launcher.json': stored }, { start_gamepad_listener: () => null })
    await wrapper.find('[data-game-card="id-Doom"] [data-settings]').trigger('click')
    await vi.waitFor(() => expect(drawer()).not.toBeNull(), { timeout: 5000 })
    expect(document.querySelector('[data-drawer-description]').textContent).toBe('Configure settings for Doom')
    expect(document.querySelector('[data-plays]').textContent).toBe('3 plays')
    expect(document.querySelector('[data-summary-time]').textContent).toBe('2h 15m')
    await typeInto(field('name'), 'Doom Eternal')
    expect(wrapper.find('[data-game-card="id-Doom"] [data-name]').text()).toBe('Doom')
    // An emptied genre field removes the genres.
    document.querySelector('[data-tab="metadata"]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    await vi.waitFor(() => expect(field('genres')).not.toBeNull(), { timeout: 5000 })
    expect(field('genres').value).toBe('Shooter')
    await typeInto(field('genres'), ' , ')
    field('genres').dispatchEvent(new Event('blur'))
    document.querySelector('[data-drawer-save]').click()
    await vi.waitFor(() => expect(store.saved['game-launcher.json']?.games?.[0].name).toBe('Doom Eternal'), { timeout: 5000 })
    expect(store.saved['game-launcher.json'].games[0].genres).toBeUndefined()
    await vi.waitFor(() => expect(drawer()).toBeNull(), { timeout: 5000 })

    await wrapper.find('[data-game-card="id-Quake"] [data-settings]').trigger('click')
    await vi.waitFor(() => expect(drawer()).not.toBeNull(), { timeout: 5000 })
    document.querySelector('[data-drawer-remove]').click()
    await vi.waitFor(() => expect(store.saved['game-launcher.json'].games.map((g) => g.name)).toEqual(['Doom Eternal']), { timeout: 5000 })
    wrapper.unmount()
  })

  it('Fetch fills the copy from the catalogue; Size asks for the executable folder', async () => {
    const stored = { games: [game('Doom')] }
    const { wrapper, bridge, store } = await mountPage({ 'game-launcher.json': stored }, {
      start_gamepad_listener: () => null,
      igdb_authenticate: () => ({ accessToken: 'tok', expiresIn: 3600, tokenType: 'bearer' }),
      igdb_search_games: () => [{ id: 1, name: 'DOOM', summary: 'Rip and tear', releaseDate: '1993-12-10', coverUrl: 'https://img/c.jpg', heroUrl: null, genres: ['Shooter'], developer: 'id Software', publisher: null, rating: null, screenshots: [] }],
      get_folder_size: () => 3 * 1024 ** 3,
    })
    await wrapper.find('[data-game-card="id-Doom"] [data-settings]').trigger('click')
    await vi.waitFor(() => expect(drawer()).not.toBeNull(), { timeout: 5000 })
    document.querySelector('[data-tab="metadata"]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    await vi.waitFor(() => expect(document.querySelector('[data-fetch]')).not.toBeNull(), { timeout: 5000 })
    document.querySelector('[data-fetch]').click()
    await vi.waitFor(() => expect(field('description').value).toBe('Rip and tear'), { timeout: 5000 })
    expect(field('genres').value).toBe('Shooter')
    expect(field('developer').value).toBe('id Software')
    expect(field('releaseDate').value).toBe('1993-12-10')
    document.querySelector('[data-compute-size]').click()
    await vi.waitFor(() => expect(document.querySelector('[data-size-text]').textContent).toBe('3.00 GB'), { timeout: 5000 })
    expect(bridge.calls.find((c) => c.cmd === 'get_folder_size').args).toEqual({ path: 'C:\\Games' })
    document.querySelector('[data-drawer-save]').click()
    await vi.waitFor(() => expect(store.saved['game-launcher.json']?.games?.[0]).toMatchObject({ description: 'Rip and tear', coverImage: 'https://img/c.jpg', sizeBytes: 3 * 1024 ** 3 }), { timeout: 5000 })
    wrapper.unmount()
  })

  it('Escape in the drawer opened from the gaming mode closes only the drawer', async () => {
    const stored = { games: [game('Doom'), game('Quake')] }
    const { wrapper, bridge } = await mountPage({ 'game-launcher.json': stored }, { start_gamepad_listener: () => null, stop_gamepad_listener: () => null, 'plugin:window|set_fullscreen': () => null })
    const page = () => document.querySelector('[data-page="game-launcher"]').dataset.gaming
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F11', cancelable: true }))
    await vi.waitFor(() => expect(page()).toBe('ready'), { timeout: 5000 })
    expect(bridge.calls.find((c) => c.cmd === 'plugin:window|set_fullscreen').args).toEqual({ value: true })
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'e', cancelable: true }))
    await vi.waitFor(() => expect(drawer()).not.toBeNull(), { timeout: 5000 })
    expect(document.querySelector('[data-drawer-description]').textContent).toBe('Configure settings for Doom')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }))
    await vi.waitFor(() => expect(drawer()).toBeNull(), { timeout: 5000 })
    expect(page()).toBe('ready')
    wrapper.unmount()
    await flushPromises()
    expect(bridge.count('stop_gamepad_listener')).toBe(1)
  })

  it('the header names the full-screen key and shows "Connected" only while a pad is connected', async () => {
    const { wrapper, bridge } = await mountPage({ 'game-launcher.json': { games: [] } }, { start_gamepad_listener: () => null, stop_gamepad_listener: () => null })
    expect(wrapper.find('[data-enter-gaming]').attributes('title')).toBe('Fullscreen (F11)')
    expect(wrapper.find('[data-gamepad-connected]').exists()).toBe(false)
    await vi.waitFor(() => expect(bridge.listeners['gamepad-connected']).toBeTypeOf('function'), { timeout: 5000 })
    bridge.listeners['gamepad-connected']({ payload: 'Xbox Wireless Controller' })
    await flushPromises()
    expect(wrapper.find('h1 [data-gamepad-connected]').text()).toBe('Connected')
    bridge.listeners['gamepad-disconnected']({ payload: null })
    await flushPromises()
    expect(wrapper.find('[data-gamepad-connected]').exists()).toBe(false)
    wrapper.unmount()
  })

  it('the gaming layout: count, keyboard hints until a pad connects, audio controls with their titles', async () => {
    const stored = { games: [game('Doom'), game('Quake'), game('Hexen')] }
    const { wrapper } = await mountPage({ 'game-launcher.json': stored }, { start_gamepad_listener: () => null, stop_gamepad_listener: () => null, 'plugin:window|set_fullscreen': () => null })
    await wrapper.find('[data-enter-gaming]').trigger('click')
    await vi.waitFor(() => expect(document.querySelector('[data-gaming-layout]')).not.toBeNull(), { timeout: 5000 })
    const layout = () => document.querySelector('[data-gaming-layout]')
    expect(layout().querySelector('h2').textContent).toBe('Game Library')
    expect(layout().querySelector('[data-game-count]').textContent).toBe('3 games')
    expect([...layout().querySelectorAll('[data-key-hints] > span')].map((e) => e.textContent.replace(/\s+/g, ' ').trim()))
      .toEqual(['←↑↓→ Navigate', 'Enter Play', 'E Edit', 'F Favorite', 'M Music', 'S Sound', '+/- Volume', 'Esc Exit'])
    const title = (css) => layout().querySelector(css).getAttribute('title')
    expect([title('[data-toggle-music]'), title('[data-volume-down]'), title('[data-volume-up]'), title('[data-toggle-sounds]')])
      .toEqual(['Mute music', 'Decrease volume', 'Increase volume', 'Mute sounds'])
    expect(layout().querySelector('[data-volume]').textContent).toBe('10%')
    layout().querySelector('[data-volume-up]').click()
    layout().querySelector('[data-toggle-music]').click()
    await flushPromises()
    expect(layout().querySelector('[data-volume]').textContent).toBe('20%')
    expect(title('[data-toggle-music]')).toBe('Enable music')
    expect(layout().querySelector('[data-volume-up]').disabled).toBe(true)
    expect(layout().querySelector('[data-focused]').dataset.gameCard).toBe('id-Doom')
    layout().querySelector('[data-exit-gaming]').click()
    await vi.waitFor(() => expect(document.querySelector('[data-gaming-layout]')).toBeNull(), { timeout: 5000 })
    wrapper.unmount()
  })
})
