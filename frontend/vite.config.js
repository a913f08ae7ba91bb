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
  build: {
    outDir: process.env.MYKESTRIX_DIST_DIR || 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The monitoring route's chunk carries the charts (about 340 kB, one copy of the library:
    // see pages/monitoring/charts.js); it loads only with that route, so its size is expected.
    chunkSizeWarningLimit: 400,
    rollupOptions: {
      input: {
        index: page('./index.html'),
        osd: page('./osd.html'),
      },
    },
  },
  test: {
    environment: 'jsdom',
    // What the pages use of the browser that jsdom lacks (the charts watch their size).
    setupFiles: ['tests/setup/browserApis.js'],
    // The charts library's parts register themselves with its core: all of them go through
    // one module graph, or the chart types land on a second copy of the core.
    server: { deps: { inline: [/apexcharts/] } },
    include: ['tests/**/*.test.js'],
  },
})
