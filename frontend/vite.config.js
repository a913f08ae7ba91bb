import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import tailwindcss from '@tailwindcss/vite'

const page = (name) => fileURLToPath(new URL(name, import.meta.url))

// Two pages: the main window's single-page application and the on-screen display card.
// The build is embedded into the desktop program and served from its own scheme, so
// asset addresses stay absolute ("/assets/...") and nothing is inlined into the HTML.
// The charts (apexcharts) and the PNG renderer (html2canvas) are imported only by the
// monitoring route, so they stay in its lazy chunk and out of the entry.
export default defineConfig({
  plugins: [vue(), tailwindcss()],
  base: '/',
  resolve: {
    // The chart component's client entry imports the charts library's bare core and expects
    // the chart types to be added by side-effect imports, which the library's package marks
    // as free of side effects (so a build drops them): it gets the whole client library.
    alias: [{ find: /^apexcharts\/core$/, replacement: 'apexcharts' }],
  },
  build: {
    outDir: process.env.MYKESTRIX_DIST_DIR || 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The monitoring route's chunk carries the charts (about 520 kB, one copy of the library:
    // see pages/monitoring/charts.js); it loads only with that route, so its size is expected.
    chunkSizeWarningLimit: 600,
    rollupOptions: {
      input: {
        index: page('./index.html'),
        osd: page('./osd.html'),
      },
    },
  },
  test: {
    environment: 'jsdom',
    // Through Vite's resolver, so the chart component gets the library as the build maps it.
    server: { deps: { inline: ['vue3-apexcharts'] } },
    // What the pages use of the browser that jsdom lacks (the charts watch their size).
    setupFiles: ['tests/setup/browserApis.js'],
    include: ['tests/**/*.test.js'],
    // A hang guard only: every wait in the tests is bounded by the event it waits for (on
    // the fake clock where a test runs one). Vitest's 5 s default is shorter than a test
    // of a whole page takes on a machine busy with a build, so the guard is generous.
    testTimeout: 60000,
    hookTimeout: 60000,
  },
})
