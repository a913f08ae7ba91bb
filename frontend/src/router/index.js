import { createMemoryHistory, createRouter } from 'vue-router'
import { routes } from './routes.js'

// History stays in memory: the web view's address never changes and every start begins
// at "/".
export function createAppRouter() {
  return createRouter({ history: createMemoryHistory(), routes })
}
