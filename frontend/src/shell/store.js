import { invokePlugin } from './core.js'

// A key-value store file in the application's data folder ("settings.json"). Every window
// and the back end that open the same file share one document.
export class Store {
  constructor(path) {
    this.path = path
  }

  static async load(path) {
    await invokePlugin('store', 'load', { path })
    return new Store(path)
  }

  async get(key) {
    const [value, exists] = await invokePlugin('store', 'get', { path: this.path, key })
    return exists ? value : undefined
  }

  set(key, value) { return invokePlugin('store', 'set', { path: this.path, key, value }) }
  has(key) { return invokePlugin('store', 'has', { path: this.path, key }) }
  delete(key) { return invokePlugin('store', 'delete', { path: this.path, key }) }
  keys() { return invokePlugin('store', 'keys', { path: this.path }) }
  entries() { return invokePlugin('store', 'entries', { path: this.path }) }
  save() { return invokePlugin('store', 'save', { path: this.path }) }
  reload() { return invokePlugin('store', 'reload', { path: this.path }) }
}
