import { cleanSku, downloadFileName, normalizeHwidResults, normalizeSkuResults, productInfo } from '../../services/driverApi.js'
import { getErrorMessage } from '../../services/privileged.js'

const SEARCH = '[useDriverSearch]'
const DOWNLOAD = '[useDriverDownload]'
export const WAIT_TICK_MS = 500
export const RELOAD_AFTER_MS = 1000

// A failure's toast title and description, from its text.
export function mapDriverError(error) {
  const text = getErrorMessage(error)
  const t = text.toLowerCase()
  const has = (...words) => words.some((w) => t.includes(w.toLowerCase()))
  if (has('Invalid API key', 'HTTP 401', 'HTTP 403'))
    return { title: 'Driver API auth failed', description: 'The driver database refused the key. Check the DRIVER_API_KEY build setting and rebuild.' }
  if (has('rate limit', 'HTTP 429'))
    return { title: 'Driver API rate limit exceeded', description: 'Too many lookups in a short time. Wait a moment and try again.' }
  if (has('timed out', 'timeout'))
    return { title: 'Driver API request timed out', description: 'The server did not respond in time. Try again shortly.' }
  if (has('credentials are not configured'))
    return { title: 'Driver API not configured', description: 'No driver database key is built in. Set the DRIVER_API_KEY build setting and rebuild.' }
  if (has('hardware id') && has('at least', 'too short', 'must not be empty', 'invalid'))
    return { title: 'Hardware ID rejected', description: 'The hardware ID is too short or malformed. Use the full ID from the device.' }
  return { title: 'Driver lookup failed', description: text }
}

// The name the downloads folder keeps a file under: its last path component, drive dropped,
// as the download manager reduces it when it saves.
export function savedFileName(fileName) {
  let name = String(fileName ?? '')
  name = name.slice(Math.max(name.lastIndexOf('\\'), name.lastIndexOf('/')) + 1)
  return /^[A-Za-z]:/.test(name) ? name.slice(2) : name
}

export const initialSearch = () => ({ results: [], error: null, searchedFor: null, searching: false })

export function initialDriverPageState() {
  return {
    sku: initialSearch(), hwid: initialSearch(), product: null, productSku: null, checkingProduct: false,
    skuText: '', skuTyped: false, tab: 'driverpack', busy: {},
  }
}

// Searching, downloading and installing, over `state`, with the outside parts passed in:
// `invoke`, the catalogue client `api` (buildAuthedUrl), the downloads store, `toast`, and
// `confirm(name)` answering whether the setup wizard may run.
export function createDriverPage({ invoke, api, downloads, toast, confirm, reloadDevices = () => {}, out = console, timers = globalThis }) {
  let state = null
  const bind = (s) => { state = s }

  function failSearch(tab, error) {
    const mapped = mapDriverError(error)
    state[tab].results = []
    state[tab].error = mapped.description
    toast.error(mapped.title, { description: mapped.description })
  }

  async function searchSku(text) {
    const sku = cleanSku(text).trim()
    if (!sku) return
    state.skuText = sku
    const tab = state.sku
    Object.assign(tab, { searching: true, error: null, searchedFor: sku })
    state.checkingProduct = true
    const product = invoke('get_driver_product_info', { sku })
      .then((reply) => { state.product = productInfo(reply); state.productSku = sku })
      .catch((error) => { state.product = null; out.debug(SEARCH, 'product lookup failed', error) })
      .finally(() => { state.checkingProduct = false })
    try {
      const reply = await invoke('search_driver_by_sku', { sku })
      const records = normalizeSkuResults(reply) ?? []
      if (reply?.success) {
        tab.results = records
        if (!records.length) tab.error = `No drivers are stored for SKU ${sku}.`
      } else {
        tab.results = records
        tab.error = 'The driver database did not accept this request.'
      }
    } catch (error) {
      out.error(SEARCH, 'SKU search failed', error)
      failSearch('sku', error)
    } finally {
      tab.searching = false
    }
    await product
  }

  async function searchHwid(text) {
    const hwid = String(text ?? '').trim()
    if (!hwid) return
    const tab = state.hwid
    Object.assign(tab, { searching: true, error: null, searchedFor: hwid })
    try {
      const records = normalizeHwidResults(await invoke('search_driver_by_hwid', { hwid }), hwid) ?? []
      tab.results = records
      if (!records.length) tab.error = `No drivers are stored for ${hwid}.`
    } catch (error) {
      out.error(SEARCH, 'HWID search failed', error)
      failSearch('hwid', error)
    } finally {
      tab.searching = false
    }
  }

  // The saved file's path and whether it is there with the expected hash; any failure
  // means there is no usable file.
  async function existingFile(fileName, expectedHash) {
    try {
      const docs = String(await invoke('get_documents_dir')).trim()
      const path = `${docs}\\MyKestrix\\Drivers\\${savedFileName(fileName)}`
      const hash = await invoke('hash_file_sha256', { path })
      if (typeof hash !== 'string') return { path, exists: false, matches: false }
      return { path, exists: true, matches: !expectedHash || hash.toLowerCase() === String(expectedHash).toLowerCase() }
    } catch {
      return { path: null, exists: false, matches: false }
    }
  }

  async function resolveUrl(entry) {
    const url = String(entry.downloadUrl ?? '')
    if (/^https?:\/\//i.test(url)) return url
    try {
      return await api.buildAuthedUrl(url)
    } catch (error) {
      out.error(DOWNLOAD, 'could not build the download address', error)
      return null
    }
  }

  async function begin(entry, toastId) {
    const url = await resolveUrl(entry)
    if (!url) {
      toast.error('Could not resolve download URL', { description: entry.name, id: toastId })
      return null
    }
    return downloads.startDownload(url, downloadFileName(entry), entry.fileHashSha256 ?? null, entry.name)
  }

  async function download(entry) {
    if (state.busy[entry.id]) return
    state.busy[entry.id] = true
    try {
      if (entry.fileName) {
        const file = await existingFile(entry.fileName, entry.fileHashSha256)
        if (file.matches) {
          toast.success('Already downloaded', { description: entry.name })
          return
        }
        if (file.exists) out.warn(DOWNLOAD, 'existing file does not match its hash; downloading again', file.path)
      }
      if ((await begin(entry)) !== null) toast.success('Download started', { description: entry.name })
    } catch (error) {
      const mapped = mapDriverError(error)
      toast.error(mapped.title, { description: mapped.description })
    } finally {
      delete state.busy[entry.id]
    }
  }

  // Waits for the download's record to settle; answers its save path, or throws the
  // failure's title.
  function waitFor(id, expectHash) {
    return new Promise((resolve, reject) => {
      const timer = timers.setInterval(() => {
        const record = downloads.getDownload(id)
        const end = (fn, value) => { timers.clearInterval(timer); fn(value) }
        if (!record) return end(reject, { title: 'Download cancelled' })
        const s = record.status
        if (s === 'Verified' || (!expectHash && s === 'Completed')) return end(resolve, record.save_path)
        if (s === 'Failed' || s === 'VerificationFailed') return end(reject, { title: 'Download failed', description: record.error ?? undefined })
        if (s === 'Paused') return end(reject, { title: 'Download paused' })
      }, WAIT_TICK_MS)
    })
  }

  async function install(entry) {
    if (state.busy[entry.id]) return
    state.busy[entry.id] = true
    const id = toast.loading(`Preparing ${entry.name}...`)
    let interactive = false
    try {
      const file = await existingFile(downloadFileName(entry), entry.fileHashSha256)
      let packagePath
      if (file.matches) {
        toast.loading('Installing from existing file...', { id })
        packagePath = file.path
      } else {
        toast.loading(`Downloading ${entry.name}...`, { id })
        const downloadId = await begin(entry, id)
        if (downloadId === null) return
        if (!downloadId) throw { title: 'Download could not be started' }
        // The download manager may save under a reduced name: install what it saved.
        packagePath = (await waitFor(downloadId, Boolean(entry.fileHashSha256))) || file.path
      }
      toast.loading('Installing...', { id })
      try {
        await invoke('install_driver_package', { packagePath, allowInteractive: false })
      } catch (error) {
        if (!getErrorMessage(error).includes('INTERACTIVE_REQUIRED')) throw error
        if (!(await confirm(entry.name))) {
          toast.info('Install cancelled', { id })
          return
        }
        interactive = true
        toast.loading('Launching installer...', { id })
        await invoke('install_driver_package', { packagePath, allowInteractive: true })
      }
      if (interactive) toast.success('Installer launched', { id, description: 'Complete the setup wizard to finish installing this driver.' })
      else toast.success('Install complete', { id })
      if (state.tab === 'hwid') timers.setTimeout(reloadDevices, RELOAD_AFTER_MS)
    } catch (error) {
      if (error?.title) toast.error(error.title, { id, description: error.description })
      else toast.error('Install failed', { id, description: getErrorMessage(error) })
    } finally {
      delete state.busy[entry.id]
    }
  }

  async function installFromZip(openDialog) {
    let chosen
    try {
      chosen = await openDialog({ title: 'Select Driver ZIP File', multiple: false, filters: [{ name: 'Driver ZIP', extensions: ['zip'] }] })
    } catch {
      toast.error('Failed to open the file dialog')
      return
    }
    if (!chosen) return
    const packagePath = Array.isArray(chosen) ? chosen[0] : chosen
    const id = toast.loading('Installing...')
    try {
      await invoke('install_driver_package', { packagePath, allowInteractive: false })
      toast.success('Install complete', { id })
      timers.setTimeout(reloadDevices, RELOAD_AFTER_MS)
    } catch (error) {
      toast.error('Install failed', { id, description: getErrorMessage(error) })
    }
  }

  function clearSearches() {
    state.sku = initialSearch()
    state.hwid = initialSearch()
    state.product = null
    state.productSku = null
  }

  return { bind, searchSku, searchHwid, download, install, installFromZip, clearSearches, existingFile }
}
