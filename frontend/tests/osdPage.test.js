import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import OsdApp from '../src/osd/OsdApp.vue'
import { cardView } from '../src/osd/osdCard.js'
import { installBridge } from './bridge.js'

const notice = (osd_type, value, extra = {}) => ({ osd_type, value, theme: null, opacity: null, bg_opacity: null, size: null, position: null, ...extra })

describe('OSD page', () => {
  let bridge
  let latest
  let wrapper
  const root = document.documentElement

  beforeEach(() => {
    vi.useFakeTimers()
    latest = null
    bridge = installBridge({
      get_latest_osd_data: () => latest,
      hide_osd_window: () => 'OSD window hidden',
    })
    bridge.listeners = []
    bridge.listen = (event, handler) => {
      if (event === 'osd-data') bridge.listeners.push(handler)
      return () => { bridge.listeners = bridge.listeners.filter((h) => h !== handler) }
    }
    bridge.send = (payload) => { for (const h of bridge.listeners) h({ event: 'osd-data', id: 1, payload }) }
    root.className = ''
    root.removeAttribute('style')
  })
  afterEach(() => {
    wrapper?.unmount()
    vi.useRealTimers()
    delete window.__MK_IPC__
  })

  it('shows the latest notice it missed, in its theme, then fades and hides the window after 1.7 s', async () => {
    latest = notice('touchpad', 'false', { theme: 'ocean', opacity: 90, bg_opacity: 50 })
    wrapper = mount(OsdApp)
    await vi.advanceTimersByTimeAsync(0)
    expect(wrapper.get('#osd-card').classes()).toContain('disabled')
    expect(wrapper.get('.osd-text').text()).toBe('Disabled')
    expect(wrapper.get('.osd-label').text()).toBe('Touchpad')
    expect(root.classList.contains('theme-ocean')).toBe(true)
    expect(root.style.getPropertyValue('--osd-opacity')).toBe('0.9')
    expect(root.style.getPropertyValue('--osd-bg-opacity')).toBe('0.5')
    await vi.advanceTimersByTimeAsync(1499)
    expect(root.style.getPropertyValue('--osd-visible')).toBe('1')
    await vi.advanceTimersByTimeAsync(1)
    expect(root.style.getPropertyValue('--osd-visible')).toBe('0')
    expect(bridge.count('hide_osd_window')).toBe(0)
    await vi.advanceTimersByTimeAsync(200)
    expect(bridge.count('hide_osd_window')).toBe(1)
    expect(bridge.count('get_latest_osd_data')).toBe(1)
  })

  it('hides itself after five empty fetches and 1.7 s when no card was asked for', async () => {
    wrapper = mount(OsdApp)
    await vi.advanceTimersByTimeAsync(5 * 200 - 200)
    expect(bridge.count('get_latest_osd_data')).toBe(5)
    await vi.advanceTimersByTimeAsync(1699)
    expect(bridge.count('hide_osd_window')).toBe(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(bridge.count('hide_osd_window')).toBe(1)
    expect(wrapper.find('#osd-card').exists()).toBe(false)
  })

  it('restarts the hide timer for each notice event and replaces the theme class', async () => {
    latest = notice('capsLock', 'true', { theme: 'cyber' })
    wrapper = mount(OsdApp)
    await vi.advanceTimersByTimeAsync(1000)
    bridge.send(notice('powerMode', 'Performance Mode', { theme: 'rose' }))
    await vi.advanceTimersByTimeAsync(0)
    expect(wrapper.get('.osd-text').text()).toBe('Performance')
    expect(wrapper.get('#osd-card').classes()).toContain('performance')
    expect([...root.classList].filter((c) => c.startsWith('theme-'))).toEqual(['theme-rose'])
    await vi.advanceTimersByTimeAsync(1600)
    expect(bridge.count('hide_osd_window')).toBe(0)
    await vi.advanceTimersByTimeAsync(100)
    expect(bridge.count('hide_osd_window')).toBe(1)
  })

  it('ignores a failing hide and a failing fetch', async () => {
    bridge.handlers.get_latest_osd_data = () => { throw 'State not managed' }
    bridge.handlers.hide_osd_window = () => { throw 'Failed to hide OSD window: gone' }
    wrapper = mount(OsdApp)
    await vi.advanceTimersByTimeAsync(800 + 1700)
    expect(bridge.count('get_latest_osd_data')).toBe(5)
    expect(bridge.count('hide_osd_window')).toBe(1)
  })
})

describe('OSD card', () => {
  it.each([
    [{ type: 'touchpad', touchpad: true }, ['enabled', 'Enabled', 'Touchpad']],
    [{ type: 'touchpad', touchpad: false }, ['disabled', 'Disabled', 'Touchpad']],
    [{ type: 'powerMode', powerMode: 'Silent Mode' }, ['silent', 'Silent', 'Power Mode']],
    [{ type: 'powerMode', powerMode: 'Balanced Mode' }, ['balanced', 'Balanced', 'Power Mode']],
    [{ type: 'powerMode', powerMode: 'Turbo Mode' }, ['balanced', 'Turbo Mode', 'Power Mode']],
    [{ type: 'capsLock', capsLock: true }, ['enabled', 'ON', 'Caps Lock']],
    [{ type: 'numLock', numLock: false }, ['disabled', 'OFF', 'Num Lock']],
  ])('%j', (card, [stateClass, text, label]) => {
    expect(cardView(card)).toMatchObject({ stateClass, text, label })
  })
  it('shows no card for an unknown type', () => expect(cardView({ type: 'legacy' })).toBeNull())
})
