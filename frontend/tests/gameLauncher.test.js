import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createGameLauncherStore, HISTORY_LIMIT, sessionMinutes, splitLaunchArgs } from '../src/stores/gameLauncher.js'
import { createStartup } from '../src/services/startup.js'

describe('launch arguments', () => {
  it.each([
    ['empty text', '', null],
    ['blank text', '   ', null],
    ['plain words', '-novid -console', ['-novid', '-console']],
    ['quotes group and escapes are literal', '-a "b c" d\\"e', ['-a', 'b c', 'd"e']],
    ['runs of blanks make no empty arguments', ' a \t  b ', ['a', 'b']],
    ['an escaped blank joins', 'a\\ b', ['a b']],
    ['a final backslash stays', 'C:\\Games\\', ['C:Games\\']],
    ['empty quotes give nothing', '""', null],
  ])('%s', (_name, text, want) => {
    expect(splitLaunchArgs(text)).toEqual(want)
  })

  it('fails on an unterminated quote', () => {
    expect(() => splitLaunchArgs('-a "b c')).toThrow('Launch arguments contain an unterminated quote')
  })
})

describe('session minutes', () => {
  it.each([
    ['29 seconds book nothing', 29, 0],
    ['30 seconds book one minute', 30, 1],
    ['89 seconds book one minute', 89, 1],
    ['90 seconds book two minutes', 90, 2],
  ])('%s', (_name, seconds, minutes) => {
    const start = new Date(Date.UTC(2026, 0, 1, 12, 0, 0))
    expect(sessionMinutes(start.toISOString(), new Date(start.getTime() + seconds * 1000).toISOString())).toBe(minutes)
  })
})

// The store against a fake back end that records the calls and answers like the real one.
function harness({ failTweaks = [], files = {} } = {}) {
  const calls = []
  let clock = Date.UTC(2026, 11, 26, 18, 0, 0)
  let ids = 0
  let gameClosed
  const saved = { ...files }
  const file = {
    get: async (key) => saved[key],
    set: async (key, value) => { saved[key] = JSON.parse(JSON.stringify(value)) },
    save: async () => {},
  }
  const answers = {
    get_current_power_plan: () => 'orig-plan',
    kill_processes: ({ processNames }) => processNames.filter((n) => n === 'chrome.exe'),
    apply_game_boost_tweak: ({ tweakId }) => {
      if (failTweaks.includes(tweakId)) throw 'PRIVILEGED_OPERATION_FAILED: no'
      return 'ok'
    },
    revert_game_boost_tweak: () => 'ok',
    launch_game: () => 4242,
    set_process_priority: () => null,
    watch_process: () => null,
  }
  const useStore = createGameLauncherStore({
    invoke: async (cmd, args) => {
      calls.push({ cmd, args })
      return answers[cmd](args)
    },
    listen: async (_name, handler) => { gameClosed = handler },
    openStore: async () => file,
    now: () => new Date(clock),
    uuid: () => `id-${++ids}`,
    console: { log: vi.fn(), warn: vi.fn(), error: vi.fn() },
  })
  return {
    store: useStore(),
    calls,
    saved,
    advance: (seconds) => { clock += seconds * 1000 },
    closeGame: (sessionId) => gameClosed({ payload: { pid: 4242, sessionId } }),
    names: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args.tweakId ?? c.args),
  }
}

describe('play sessions', () => {
  beforeEach(() => setActivePinia(createPinia()))

  it('a launch closes the apps, applies the tweaks in order and starts the game watched', async () => {
    const h = harness({ failTweaks: ['tcp-no-delay'] })
    await h.store.init()
    const game = await h.store.addGame({ name: 'Arena', executablePath: 'C:\\Games\\arena.exe', launchArgs: '-a "b c"', profileId: 'competitive-fps' })
    expect(await h.store.launchGame(game.id)).toBe(4242)
    expect(h.calls.map((c) => c.cmd).slice(0, 2)).toEqual(['get_current_power_plan', 'kill_processes'])
    expect(h.calls[1].args).toEqual({ processNames: ['chrome.exe', 'Discord.exe'] })
    const applied = h.names('apply_game_boost_tweak')
    expect(applied).toHaveLength(15)
    expect(h.store.activeSession).toMatchObject({
      gameId: game.id, profileId: 'competitive-fps', appsKilled: ['chrome.exe'], originalPowerPlan: 'orig-plan',
      tweaksApplied: applied.filter((t) => t !== 'tcp-no-delay'),
    })
    expect(h.calls.find((c) => c.cmd === 'launch_game').args).toEqual({ executablePath: 'C:\\Games\\arena.exe', args: ['-a', 'b c'] })
    expect(h.calls.find((c) => c.cmd === 'set_process_priority').args).toEqual({ pid: 4242, priority: 'high' })
    expect(h.calls.find((c) => c.cmd === 'watch_process').args).toEqual({ pid: 4242, sessionId: h.store.activeSession.id, executablePath: 'C:\\Games\\arena.exe' })
    expect(h.saved.activeSession).toEqual(h.store.activeSession)
    expect(h.store.games[0]).toMatchObject({ playCount: 1, lastPlayed: '2026-12-26T18:00:00.000Z' })
  })

  it('game-closed of the session books it and reverts; of another session it is ignored', async () => {
    const h = harness()
    await h.store.init()
    const game = await h.store.addGame({ name: 'Arena', executablePath: 'C:\\a.exe', profileId: 'minimal' })
    await h.store.launchGame(game.id)
    const session = h.store.activeSession
    await h.closeGame('an-earlier-session')
    expect(h.store.activeSession).toEqual(session)
    h.advance(150)
    await h.closeGame(session.id)
    expect(h.store.activeSession).toBeNull()
    expect(h.saved.activeSession).toBeNull()
    expect(h.names('revert_game_boost_tweak')).toEqual(['fullscreen-optimizations', 'win32-priority-separation'])
    expect(h.store.games[0].totalPlayTime).toBe(3)
    expect(h.saved.launchHistory).toEqual([{
      id: expect.any(String), gameId: game.id, gameName: 'Arena', startTime: session.startTime,
      endTime: '2026-12-26T18:02:30.000Z', duration: 3, profileUsed: 'Minimal Tweaks', tweaksApplied: session.tweaksApplied,
    }])
  })

  it('a launch during a session books the first one before reading the power plan', async () => {
    const h = harness()
    await h.store.init()
    const first = await h.store.addGame({ name: 'One', executablePath: 'C:\\one.exe', profileId: 'minimal' })
    const second = await h.store.addGame({ name: 'Two', executablePath: 'C:\\two.exe', profileId: 'gone-profile' })
    await h.store.launchGame(first.id)
    h.advance(60)
    await h.store.launchGame(second.id)
    expect(h.store.launchHistory.map((e) => [e.gameName, e.duration])).toEqual([['One', 1]])
    const order = h.calls.map((c) => c.cmd)
    const secondPlanRead = order.lastIndexOf('get_current_power_plan')
    expect(order.lastIndexOf('revert_game_boost_tweak')).toBeLessThan(secondPlanRead)
    expect(h.store.activeSession).toMatchObject({ gameId: second.id, profileId: 'balanced-gaming' })
  })

  it('a failed launch records no session and no play', async () => {
    const h = harness()
    await h.store.init()
    const game = await h.store.addGame({ name: 'Bad', executablePath: 'C:\\b.exe', launchArgs: '"open', profileId: 'minimal' })
    await expect(h.store.launchGame(game.id)).rejects.toThrow('unterminated quote')
    expect(h.store.activeSession).toBeNull()
    expect(h.store.games[0].playCount).toBe(0)
    await expect(h.store.launchGame('nope')).rejects.toThrow('Game not found')
  })

  it('the history keeps the newest entries', async () => {
    const old = Array.from({ length: HISTORY_LIMIT }, (_, i) => ({ id: `old-${i}` }))
    const h = harness({ files: { launchHistory: old } })
    await h.store.init()
    const game = await h.store.addGame({ name: 'G', executablePath: 'C:\\g.exe', profileId: 'minimal' })
    await h.store.launchGame(game.id)
    await h.store.endSession()
    expect(h.saved.launchHistory).toHaveLength(HISTORY_LIMIT)
    expect(h.saved.launchHistory[0].gameName).toBe('G')
    expect(h.saved.launchHistory.at(-1).id).toBe(`old-${HISTORY_LIMIT - 2}`)
  })

  it('closing the main window ends a session with tweaks before the helper stops', async () => {
    const h = harness()
    await h.store.init()
    const game = await h.store.addGame({ name: 'G', executablePath: 'C:\\g.exe', profileId: 'minimal' })
    await h.store.launchGame(game.id)
    const order = []
    const helper = { stop: async () => { order.push(`stop after ${h.names('revert_game_boost_tweak').length} reverts`) } }
    const logger = { info: vi.fn(), warn: vi.fn(), error: vi.fn(), debug: vi.fn() }
    await createStartup({ state: {}, helper, logger, gameLauncher: () => h.store }).onCloseRequested()
    expect(order).toEqual(['stop after 2 reverts'])
    expect(h.store.activeSession).toBeNull()
    expect(logger.info).toHaveBeenCalledWith('App', 'App closing - reverting game tweaks')
    expect(logger.info).toHaveBeenCalledWith('App', 'Game tweaks reverted successfully on app close')
  })
})
