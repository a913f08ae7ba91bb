import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { formatBytes, makeDownloadId, useDownloadsStore } from '../src/stores/downloads.js'
import DownloadPanel from '../src/components/downloads/DownloadPanel.vue'
import { installBridge } from './bridge.js'

// The bridge with events: emit(name, payload) delivers to the page's listeners.
function installEventBridge(handlers) {
  const bridge = installBridge(handlers)
  const listeners = {}
  bridge.listen = (event, handler) => {
    ;(listeners[event] ??= []).push(handler)
    return () => {}
  }
  bridge.emit = (event, payload) => (listeners[event] ?? []).forEach((h) => h({ event, id: 1, payload }))
  bridge.listeners = listeners
  return bridge
}

const record = (id, status, extra = {}) => ({
  id, url: `https://x/${id}`, file_name: `${id}.zip`, save_path: `C:\\D\\${id}.zip`, status, progress: 0,
  downloaded_bytes: 0, total_bytes: 0, speed: 0, expected_sha256: null, actual_sha256: null, error: null,
  driver_name: null, ...extra,
})

describe('downloads store', () => {
  let bridge
  beforeEach(() => {
    setActivePinia(createPinia())
    bridge = installEventBridge({
      start_download: ({ fileName }) => `C:\\Users\\u\\Documents\\MyKestrix\\Drivers\\${fileName}`,
      get_downloads: () => [record('old', 'Downloading', { total_bytes: 100 })],
      cancel_download: () => null,
      clear_completed_downloads: () => null,
    })
  })

  it('starts a download: a Pending record, the panel open, then the save path', async () => {
    const store = useDownloadsStore()
    store.isPanelMinimized = true
    const id = await store.startDownload('https://x/a.zip', 'a.zip', 'ABC', 'Wi-Fi')
    expect(id).toMatch(/^download_\d+_[0-9a-z]{1,9}$/)
    expect(bridge.calls.at(-1)).toEqual({ cmd: 'start_download', args: { id, url: 'https://x/a.zip', fileName: 'a.zip', expectedSha256: 'ABC', driverName: 'Wi-Fi' } })
    expect(store.downloads[id]).toMatchObject({ status: 'Pending', save_path: 'C:\\Users\\u\\Documents\\MyKestrix\\Drivers\\a.zip', expected_sha256: 'ABC', driver_name: 'Wi-Fi' })
    expect([store.isPanelOpen, store.isPanelMinimized]).toEqual([true, false])
  })

  it('keeps a refused start as a Failed record with the error text', async () => {
    bridge.handlers.start_download = () => { throw 'Invalid input for url: Only https download URLs are supported' }
    const store = useDownloadsStore()
    await expect(store.startDownload('http://x/a.zip', 'a.zip')).rejects.toBe('Invalid input for url: Only https download URLs are supported')
    expect(store.downloadList).toHaveLength(1)
    expect(store.downloadList[0]).toMatchObject({ status: 'Failed', error: 'Invalid input for url: Only https download URLs are supported', expected_sha256: null })
  })

  it('follows the three events, subscribing once', async () => {
    const store = useDownloadsStore()
    await store.initializeListener()
    await store.initializeListener()
    expect(bridge.listeners['download-progress']).toHaveLength(1)
    bridge.emit('download-progress', { id: 'old', status: 'Downloading', progress: 50 })
    expect(store.downloadList).toHaveLength(0) // unknown until refreshDownloads loads it
    await store.refreshDownloads()
    bridge.emit('download-progress', { id: 'old', status: 'Completed', progress: 100, downloaded_bytes: 100, total_bytes: 100, speed: 0, error: 'earlier', actual_sha256: null })
    expect(store.downloads.old).toMatchObject({ status: 'Completed', progress: 100, error: 'earlier', url: 'https://x/old' })
    store.downloads.p = record('p', 'Paused')
    bridge.emit('downloads-cleared', null)
    expect(Object.keys(store.downloads)).toEqual(['p'])
    bridge.emit('download-removed', 'p')
    expect(store.downloadList).toEqual([])
  })

  it('derives the lists and the total progress of active records only', () => {
    const store = useDownloadsStore()
    store.downloads = {
      a: record('a', 'Downloading', { downloaded_bytes: 50, total_bytes: 100 }),
      b: record('b', 'Pending', { total_bytes: 300 }),
      c: record('c', 'Paused', { downloaded_bytes: 900, total_bytes: 1000 }),
      d: record('d', 'Verified', { downloaded_bytes: 10, total_bytes: 10 }),
      e: record('e', 'Failed'),
    }
    expect(store.activeDownloads.map((d) => d.id)).toEqual(['a', 'b'])
    expect(store.completedDownloads.map((d) => d.id)).toEqual(['d'])
    expect(store.pausedDownloads.map((d) => d.id)).toEqual(['c'])
    expect(store.failedDownloads.map((d) => d.id)).toEqual(['e'])
    expect(store.totalProgress).toBe(12.5)
    store.downloads = { c: store.downloads.c }
    expect([store.hasActiveDownloads, store.totalProgress]).toEqual([false, 0])
  })

  it('cancels and deletes the record at once', async () => {
    const store = useDownloadsStore()
    store.downloads = { a: record('a', 'Downloading') }
    await store.cancelDownload('a')
    expect(bridge.calls.at(-1)).toEqual({ cmd: 'cancel_download', args: { id: 'a' } })
    expect(store.downloads).toEqual({})
  })

  it.each([
    [0, '0 B'], [1, '1 B'], [1023, '1023 B'], [1024, '1 KB'], [1536, '1.5 KB'], [1048576, '1 MB'],
    [5242880, '5 MB'], [1073741824, '1 GB'], [1099511627776, '1024 GB'], [1234567, '1.18 MB'],
  ])('formatBytes(%d) is %s', (n, text) => {
    expect(formatBytes(n)).toBe(text)
  })

  it('makes ids from the time and a random part', () => {
    expect(makeDownloadId(1700000000000, () => 0.5)).toBe('download_1700000000000_i')
  })
})

describe('download panel', () => {
  let bridge
  let store
  beforeEach(() => {
    setActivePinia(createPinia())
    bridge = installEventBridge({ 'plugin:opener|reveal_item_in_dir': () => null, pause_download: () => null, resume_download: () => null, cancel_download: () => null })
    store = useDownloadsStore()
  })

  async function mountPanel(records) {
    store.downloads = Object.fromEntries(records.map((r) => [r.id, r]))
    store.isPanelOpen = true
    const wrapper = mount(DownloadPanel, { attachTo: document.body })
    await flushPromises()
    return wrapper
  }

  const row = (wrapper, id) => wrapper.find(`.download-row[data-id="${id}"]`)
  const actions = (r) => r.findAll('[data-action]').map((b) => b.attributes('data-action'))

  it.each([
    ['Pending', 'Pending', ['remove']],
    ['Downloading', 'Downloading', ['pause', 'cancel']],
    ['Paused', 'Paused', ['resume', 'cancel']],
    ['Completed', 'Done', ['open', 'remove']],
    ['Failed', 'Failed', ['remove']],
    ['Verifying', 'Verifying', ['remove']],
    ['Verified', 'Verified', ['open', 'remove']],
    ['VerificationFailed', 'Invalid', ['remove']],
    ['Mystery', 'Mystery', ['remove']],
  ])('a %s row shows %s with %j', async (status, label, buttons) => {
    const wrapper = await mountPanel([record('a', status, { driver_name: 'Wi-Fi driver', error: status === 'Failed' ? 'boom' : null })])
    const r = row(wrapper, 'a')
    expect(r.find('[data-role="status"]').text()).toBe(label)
    expect(actions(r)).toEqual(buttons)
    expect(r.find('[data-role="title"]').text()).toBe('Wi-Fi driver')
    expect(r.find('[data-role="error"]').exists()).toBe(status === 'Failed')
    wrapper.unmount()
  })

  it('shows bytes, total and speed while downloading', async () => {
    const wrapper = await mountPanel([
      record('a', 'Downloading', { downloaded_bytes: 1536, total_bytes: 1048576, speed: 2048 }),
      record('b', 'Paused', { downloaded_bytes: 1024, speed: 2048 }),
    ])
    expect(row(wrapper, 'a').find('[data-role="bytes"]').text()).toBe('1.5 KB / 1 MB • 2 KB/s')
    expect(row(wrapper, 'b').find('[data-role="bytes"]').text()).toBe('1 KB')
    wrapper.unmount()
  })

  it('buttons reach the back end; open in folder reveals the saved file', async () => {
    const wrapper = await mountPanel([record('a', 'Downloading'), record('v', 'Verified')])
    await row(wrapper, 'a').find('[data-action="pause"]').trigger('click')
    await row(wrapper, 'v').find('[data-action="open"]').trigger('click')
    await row(wrapper, 'v').find('[data-action="remove"]').trigger('click')
    await flushPromises()
    expect(bridge.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['pause_download', { id: 'a' }],
      ['plugin:opener|reveal_item_in_dir', { path: 'C:\\D\\v.zip' }],
      ['cancel_download', { id: 'v' }],
    ])
    expect(row(wrapper, 'v').exists()).toBe(false)
    wrapper.unmount()
  })

  it('a failing reveal is written to the console only', async () => {
    bridge.handlers['plugin:opener|reveal_item_in_dir'] = () => { throw 'no explorer' }
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const wrapper = await mountPanel([record('c', 'Completed')])
    await row(wrapper, 'c').find('[data-action="open"]').trigger('click')
    await flushPromises()
    expect(error).toHaveBeenCalledWith('Failed to open folder:', 'no explorer')
    error.mockRestore()
    wrapper.unmount()
  })

  it('minimised: a summary strip with active downloads, only the header without', async () => {
    const wrapper = await mountPanel([record('a', 'Downloading', { downloaded_bytes: 1, total_bytes: 3 }), record('d', 'Completed')])
    await wrapper.find('#download-panel-header').trigger('click')
    expect(wrapper.find('[data-role="summary"]').text()).toContain('1 active')
    expect(wrapper.find('[data-role="summary"]').text()).toContain('33%')
    expect(wrapper.find('[data-role="list"]').exists()).toBe(false)
    store.downloads = { d: store.downloads.d }
    await flushPromises()
    expect(wrapper.find('[data-role="summary"]').exists()).toBe(false)
    expect(wrapper.find('#download-panel-header').exists()).toBe(true)
    wrapper.unmount()
  })

  it('closing hides the panel until a new download opens it', async () => {
    bridge.handlers.start_download = () => 'C:\\D\\n.zip'
    const wrapper = await mountPanel([record('a', 'Completed')])
    await wrapper.find('[data-action="close"]').trigger('click')
    expect(wrapper.find('#download-panel').exists()).toBe(false)
    await store.startDownload('https://x/n.zip', 'n.zip')
    await flushPromises()
    expect(wrapper.find('#download-panel').exists()).toBe(true)
    wrapper.unmount()
  })
})
