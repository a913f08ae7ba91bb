import { describe, expect, it, vi } from 'vitest'
import { breadcrumbTrail, isItemActive, SIDEBAR_SECTIONS } from '../src/navigation/index.js'
import { matchEntries } from '../src/components/shell/palette.js'
import { createShortcutHandler } from '../src/components/shell/shortcuts.js'

describe('application shell', () => {
  it.each([
    ['/tools', '/tools/backup', true],
    ['/', '/tools/backup', false],
    ['/', '/', true],
    ['/tools', '/tools/screen-mirror', false],
    ['/tools/screen-mirror', '/tools/screen-mirror', true],
    ['/tools/game-launcher', '/tools/game-launcher/library', true],
    ['/tools', '/toolsmith', false],
    ['/monitoring', '/monitoring', true],
  ])('item %s on %s is active: %s', (item, path, active) => {
    expect(isItemActive(item, path)).toBe(active)
  })

  it('derives the breadcrumb from the labels or the path segment', () => {
    expect(breadcrumbTrail('/tools/backup')).toEqual([
      { label: 'Home', path: '/' }, { label: 'Tools', path: '/tools' }, { label: 'Backup', path: '/tools/backup' },
    ])
    expect(breadcrumbTrail('/tools/some-new-tool').at(-1)).toEqual({ label: 'Some new tool', path: '/tools/some-new-tool' })
    expect(breadcrumbTrail('/')).toEqual([{ label: 'Home', path: '/' }])
  })

  it('lists eight items in a release build, in section order', () => {
    const release = SIDEBAR_SECTIONS.flatMap((s) => s.items).filter((i) => !i.devOnly)
    expect(release.map((i) => i.title)).toEqual(['Home', 'Monitoring', 'Screen Mirror', 'Game Launcher', 'Tools', 'Drivers Download', 'Support', 'Settings'])
  })

  it.each([
    ['winget', ['App Installer']],
    ['xyz', []],
    ['CPU', ['Monitoring']],
    ['Âppéarance', ['Appearance']],
    ['backup', ['Backup', 'Drivers Backup']],
  ])('the palette query %s finds %j', (query, titles) => {
    expect(matchEntries(query).map((e) => e.title)).toEqual(titles)
  })

  describe('keyboard shortcuts', () => {
    const items = ['/a', '/b', '/c'].map((path, i) => ({ path, title: `Item ${i}` }))
    const setup = () => {
      let focused = -1
      const calls = { palette: 0, sidebar: 0, go: [] }
      const handler = createShortcutHandler({
        togglePalette: () => calls.palette++, toggleSidebar: () => calls.sidebar++, items: () => items,
        focused: () => focused, setFocused: (i) => { focused = i }, go: (p) => calls.go.push(p),
      })
      const press = (key, mods = {}) => {
        const event = { key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, preventDefault: vi.fn(), stopPropagation: vi.fn(), ...mods }
        handler(event)
        return event
      }
      return { calls, press, focused: () => focused }
    }

    it('toggles the palette and the sidebar', () => {
      const { calls, press } = setup()
      expect(press('k', { ctrlKey: true }).stopPropagation).toHaveBeenCalled()
      press('K', { metaKey: true })
      press('[', { ctrlKey: true })
      press('[', { ctrlKey: true, shiftKey: true }) // the back end's global hide shortcut
      expect(calls).toMatchObject({ palette: 2, sidebar: 1 })
    })

    it('goes by number only to items that exist and moves the focus around', () => {
      const { calls, press, focused } = setup()
      press('2', { altKey: true })
      press('9', { altKey: true })
      press('ArrowUp', { altKey: true })
      expect(focused()).toBe(2)
      press('ArrowDown', { altKey: true })
      expect(focused()).toBe(0)
      press('Enter', { altKey: true })
      press('Home', { altKey: true })
      press('2') // without Alt nothing happens
      expect(calls.go).toEqual(['/b', '/a', '/a'])
    })
  })
})
