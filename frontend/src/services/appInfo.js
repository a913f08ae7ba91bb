import { readonly, ref } from 'vue'
import * as shellApp from '../shell/app.js'
import logoUrl from '../assets/logo.svg'

export const APP_INFO = Object.freeze({
  name: 'MyKestrix',
  version: '1.1.3',
  identifier: 'KestrixWorks.MyKestrix',
  description: 'System monitoring, tuning and support for Kestrix machines.',
  author: 'KestrixWorks',
  developer: 'KestrixWorks',
  team: 'KestrixWorks Desktop Team',
  copyright: `© ${new Date().getFullYear()} KestrixWorks. All rights reserved.`,
  logo: { default: logoUrl, effect: logoUrl },
  links: {
    github: 'https://github.com/kestrixworks',
    discord: 'https://discord.gg/kestrixworks',
    kofi: 'https://ko-fi.com/kestrixworks',
    repo: 'https://github.com/kestrixworks/mykestrix',
  },
  features: { autoUpdate: true, systemAlerts: true, osd: true },
})

const version = ref(APP_INFO.version)
const identifier = ref(APP_INFO.identifier)
let loaded = null

// Asks the shell once for the running version and identifier; the record's values stand
// when it cannot answer.
export function loadAppInfo(queries = shellApp) {
  if (!loaded) {
    loaded = Promise.all([
      queries.getVersion().then((v) => { version.value = v }, (e) => console.warn('Failed to get runtime version:', e)),
      queries.getIdentifier().then((v) => { identifier.value = v }, (e) => console.warn('Failed to get runtime identifier:', e)),
    ])
  }
  return loaded
}

export function useAppInfo() {
  loadAppInfo()
  return {
    name: APP_INFO.name,
    version: readonly(version),
    identifier: readonly(identifier),
    fullVersion: { get value() { return `v${version.value}` } },
    description: APP_INFO.description,
    author: APP_INFO.author,
    developer: APP_INFO.developer,
    team: APP_INFO.team,
    copyright: APP_INFO.copyright,
    logo: APP_INFO.logo.default,
    logoEffect: APP_INFO.logo.effect,
    links: APP_INFO.links,
    githubUrl: APP_INFO.links.github,
    features: APP_INFO.features,
  }
}
