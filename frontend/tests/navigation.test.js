import { readdirSync, readFileSync } from 'node:fs'
import { join, relative } from 'node:path'
import { describe, expect, it } from 'vitest'

const src = join(import.meta.dirname, '..', 'src')
const files = (dir) => readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
  e.isDirectory() ? files(join(dir, e.name)) : /\.(js|vue)$/.test(e.name) ? [join(dir, e.name)] : [])

// The route table imports every page lazily; a page or a widget that imported it back
// would make a loop. Only the entry and the router itself may import it.
describe('navigation', () => {
  it('nothing below the pages and widgets imports the route table', () => {
    const importers = files(src)
      .filter((f) => /from\s+['"][./]*(\.\.\/)*router\/|from\s+['"]\.\/routes\.js['"]/.test(readFileSync(f, 'utf8')))
      .map((f) => relative(src, f))
    expect(importers.sort()).toEqual(['main.js', 'router/index.js'])
  })
})
