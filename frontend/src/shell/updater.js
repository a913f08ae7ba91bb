import { invokePlugin } from './core.js'
import { listen } from './event.js'

// The updater plugin: a signed update manifest checked by the back end, the package
// downloaded and checked against the configured key there, then run as the installer.

export const PROGRESS_EVENT = 'updater://download-progress'

// One update a check found. `onEvent` gets {event: 'Started', data: {contentLength}},
// {event: 'Progress', data: {chunkLength}} and {event: 'Finished', data: {}} while the
// package downloads.
export class Update {
  constructor(info) {
    this.rid = info.rid
    this.currentVersion = info.currentVersion
    this.version = info.version
    this.date = info.date ?? undefined
    this.body = info.body ?? undefined
    this.rawJson = info.rawJson
  }

  download(onEvent) {
    return withProgress(this.rid, onEvent, () => invokePlugin('updater', 'download', { rid: this.rid }))
  }

  install() {
    return invokePlugin('updater', 'install', { rid: this.rid })
  }

  downloadAndInstall(onEvent) {
    return withProgress(this.rid, onEvent, () => invokePlugin('updater', 'download_and_install', { rid: this.rid }))
  }
}

async function withProgress(rid, onEvent, call) {
  const unlisten = onEvent
    ? listen(PROGRESS_EVENT, ({ payload }) => {
      if (payload?.rid !== rid) return
      const data = { ...payload }
      delete data.rid
      delete data.event
      onEvent({ event: payload.event, data })
    })
    : null
  try {
    return await call()
  } finally {
    unlisten?.()
  }
}

// Asks the update server for a newer version: an Update, or null when there is none.
export async function check() {
  const info = await invokePlugin('updater', 'check')
  return info ? new Update(info) : null
}
