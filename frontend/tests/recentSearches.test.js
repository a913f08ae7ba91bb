import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createRecentSearches, readSearches } from '../src/composables/useRecentSearches.js'
import { installBridge, storeHandlers } from './bridge.js'
import AutocompleteInput from '../src/components/search/AutocompleteInput.vue'

const FILE = 'recent-searches.json'

// A fresh history over the store plugin's double, holding `searches` in the file.
function setup(searches, extra = {}) {
  const store = storeHandlers(searches === undefined ? {} : { [FILE]: { searches } })
  const bridge = installBridge({ ...store, ...extra })
  const out = { debug: vi.fn() }
  const use = createRecentSearches({ out })
  const stored = () => store.saved[FILE]?.searches
  return { bridge, out, use, stored, store }
}

describe('recent searches', () => {
  afterEach(() => { delete window.__MK_IPC__ })

  it.each([
    ['a list in place of the object', ['chrome'], {}],
    ['a key holding a text', { 'game-search': 'doom', 'process-search': ['chrome'] }, { 'process-search': ['chrome'] }],
    ['blank and non-text entries', { k: ['  ', 'a', 3, null, '', 'b'] }, { k: ['a', 'b'] }],
    ['a key left without texts', { k: [' '], j: ['x'] }, { j: ['x'] }],
    ['more than eight texts', { k: ['1', '2', '3', '4', '5', '6', '7', '8', '9', '10'] }, { k: ['1', '2', '3', '4', '5', '6', '7', '8'] }],
    ['null', null, {}],
  ])('reading the file keeps only lists of texts: %s', (_name, stored, read) => {
    expect(readSearches(stored)).toEqual(read)
  })

  it('loads through the store plugin, opening the file once, and writes the whole object back', async () => {
    const { bridge, use, stored } = setup({ 'app-installer-search': ['firefox'], 'process-search': ['chrome'] })
    const history = use('app-installer-search')
    await history.load()
    expect(history.suggestions.value).toEqual(['firefox'])
    await history.remember('  vlc  ')
    expect(bridge.calls.map((c) => `${c.cmd.replace('plugin:store|', '')}${c.args.key ? ` ${c.args.key}` : ''}`)).toEqual([
      'load', 'get searches', 'get searches', 'set searches', 'save',
    ])
    expect(stored()).toEqual({ 'app-installer-search': ['vlc', 'firefox'], 'process-search': ['chrome'] })
    await use('process-search').load()
    expect(bridge.count('plugin:store|load')).toBe(1)
  })

  it('remembering moves a text to the front once, ignoring case, and keeps eight', async () => {
    const { use, stored } = setup({ k: ['chrome', '2', '3', '4', '5', '6', '7', '8'] })
    const history = use('k')
    await history.load()
    await history.remember('Chrome')
    expect(history.suggestions.value).toEqual(['Chrome', '2', '3', '4', '5', '6', '7', '8'])
    await history.remember('ninth')
    expect(history.suggestions.value).toEqual(['ninth', 'Chrome', '2', '3', '4', '5', '6', '7'])
    await history.remember('   ')
    expect(stored().k).toEqual(['ninth', 'Chrome', '2', '3', '4', '5', '6', '7'])
  })

  it('offers the entries that contain the text but are not the text', async () => {
    const { use } = setup({ k: ['firefox', 'Fire', 'chrome', 'Bonfire'] })
    const history = use('k')
    await history.load()
    expect(history.filter(' FIRE ')).toEqual(['firefox', 'Bonfire'])
    expect(history.filter('')).toEqual(['firefox', 'Fire', 'chrome', 'Bonfire'])
    expect(history.filter('zzz')).toEqual([])
  })

  it('forgetting the last entry of a key deletes the key; clear takes one key or all', async () => {
    const { use, stored } = setup({ a: ['One'], b: ['two', 'three'], c: ['four'] })
    const a = use('a')
    await a.load()
    await a.forget(' one ')
    expect(a.suggestions.value).toEqual([])
    expect(stored()).toEqual({ b: ['two', 'three'], c: ['four'] })
    await use('b').clear()
    expect(stored()).toEqual({ c: ['four'] })
    await use().clear()
    expect(stored()).toEqual({})
  })

  it('a field shown again has its list at once from the shared cache', async () => {
    const { bridge, use } = setup({ k: ['doom'] })
    await use('k').load()
    const again = use('k')
    expect(again.suggestions.value).toEqual(['doom'])
    expect(bridge.count('plugin:store|get')).toBe(1)
  })

  it('remembering before the first load keeps what the file holds', async () => {
    const { use, stored } = setup({ k: ['doom', 'quake'] })
    await use('k').remember('Quake')
    expect(stored().k).toEqual(['Quake', 'doom'])
  })

  it.each([
    ['a store that cannot be opened', { 'plugin:store|load': () => { throw 'store unavailable' } }, 'load', '[useRecentSearches] could not load history:'],
    ['a save that fails', { 'plugin:store|save': () => { throw 'disk full' } }, 'remember', '[useRecentSearches] could not save history:'],
    ['a forget whose save fails', { 'plugin:store|save': () => { throw 'disk full' } }, 'forget', '[useRecentSearches] could not update history:'],
    ['a clear whose save fails', { 'plugin:store|save': () => { throw 'disk full' } }, 'clear', '[useRecentSearches] could not clear history:'],
  ])('%s is logged at debug level and never reaches the page', async (_name, failing, action, line) => {
    const { use, out } = setup({ k: ['x'] }, failing)
    const history = use('k')
    await expect(history[action]('x')).resolves.toBeUndefined()
    expect(out.debug).toHaveBeenCalledWith(line, expect.anything())
    if (action === 'load') expect(history.suggestions.value).toEqual([])
  })
})

describe('search input with recent searches', () => {
  beforeEach(() => {
    installBridge(storeHandlers({ [FILE]: { searches: { 'game-search': ['firefox', 'fire', 'doom'] } } }))
  })
  afterEach(() => {
    delete window.__MK_IPC__
    document.body.innerHTML = ''
  })

  const mountField = async (props = {}) => {
    const wrapper = mount(AutocompleteInput, {
      props: { modelValue: '', historyKey: 'game-search', placeholder: 'Search games', ...props, 'onUpdate:modelValue': (v) => wrapper.setProps({ modelValue: v }) },
      attachTo: document.body,
    })
    await flushPromises()
    return wrapper
  }
  const rows = () => [...document.querySelectorAll('[data-recent-searches] [role="option"]')].map((r) => r.textContent.trim())
  const listed = (texts) => vi.waitFor(() => expect(rows()).toEqual(texts), { timeout: 2000 })

  it('offers matching entries, moves the highlight with wrap-around and chooses with Enter', async () => {
    const wrapper = await mountField({ exclude: ['DOOM'] })
    const input = wrapper.find('input')
    expect(input.attributes()).toMatchObject({ placeholder: 'Search games', autocomplete: 'off', spellcheck: 'false' })
    await input.trigger('focus')
    await listed(['firefox', 'fire'])
    await input.setValue('fire')
    await listed(['firefox'])
    await input.setValue('')
    await listed(['firefox', 'fire'])
    await input.trigger('keydown', { key: 'ArrowUp' })
    await input.trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('suggestion-selected')).toEqual([['fire']])
    expect(wrapper.props('modelValue')).toBe('fire')
    await flushPromises()
    const saved = window.__MK_IPC__.handlers.files[FILE].searches['game-search']
    expect(saved).toEqual(['fire', 'firefox', 'doom'])
    await vi.waitFor(() => expect(rows()).toEqual([]), { timeout: 2000 })
  })

  it('remembers typed text on Enter only when asked to', async () => {
    const plain = await mountField()
    await plain.find('input').setValue('quake')
    await plain.find('input').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(window.__MK_IPC__.handlers.files[FILE].searches['game-search']).toEqual(['firefox', 'fire', 'doom'])
    plain.unmount()

    const remembering = await mountField({ rememberOnEnter: true })
    await remembering.find('input').setValue('quake')
    await remembering.find('input').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(window.__MK_IPC__.handlers.files[FILE].searches['game-search'][0]).toBe('quake')
  })

  it('forgets an entry from its row without choosing it, and Escape closes the list', async () => {
    const wrapper = await mountField()
    const input = wrapper.find('input')
    await input.trigger('focus')
    await listed(['firefox', 'fire', 'doom'])
    document.querySelector('button[title="Forget doom"]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    await listed(['firefox', 'fire'])
    expect(wrapper.emitted('suggestion-selected')).toBeUndefined()
    await input.trigger('keydown', { key: 'Escape' })
    await listed([])
  })
})
